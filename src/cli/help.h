// The texts of the command line itself: the banner, the help and the hint.
#pragma once

#include <functional>

#include "report/reporter.h"

namespace cli {

/// The version line and what the program is, on standard output (buffered).
void print_banner(report::Reporter& report);

/// The lines that print_banner writes.
inline constexpr int banner_lines = 2;

/// The lines of a terminal that does not say how many it has.
inline constexpr int default_rows = 24;

/// The help on standard output.  With read_key, the help goes in pages as
/// long as the terminal (rows lines; default_rows when rows is 0), each
/// ending with the prompt and a key: q or Q ends the help there, any other
/// key goes on.  Without it the whole help is written at once, without
/// prompts.
/// `above` lines written just before (the banner) stand on the first page.
void print_help(report::Reporter& report, const std::function<int()>& read_key, int rows = 0,
                int above = 0);

/// "PROGRAM -h ..." on standard error.
void print_help_hint(report::Reporter& report);

}  // namespace cli
