// The option vocabulary, help and version texts, and the option loop.
#pragma once

#include <cstdint>

#include "cli/long_option.h"

/// The option letters ("x:" takes an argument, "x::" an attached optional one).
extern const char short_options[];
/// The long options, in the order that abbreviation uses; ends with an empty name.
extern const LongOption long_options[];

/// Parses the gathered vector into Settings and returns the index of the
/// first operand.  Ends the program for help, version, no operand and
/// every usage error.
int parse_options(int argc, char** argv);

void print_banner();
void print_help();
void print_help_hint();

/// The number of a -c or -C argument: leading blanks, an optional sign,
/// digits up to the first non-digit (none give 0); the low 16 bits.
int16_t option_number(const char* text);
