// Archive names from a list (--files-from): one name a line, or separated
// by NUL bytes (--null), each taken as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/reporter.h"

namespace cli {

/// The list file that stands for standard input.
inline constexpr std::string_view standard_input_list = "-";

/// The names of a list's content: separated by line ends, or by NUL bytes
/// when null_separated.  Every byte of a name is kept as it is (no blanks
/// trimmed, no wildcards, no "@"); empty names (a blank line, the end of the
/// last line) are no names.  nullopt when a list of lines holds a NUL byte,
/// which no name can hold: such a list was meant to be read with --null.
std::optional<std::vector<std::string>> split_names(std::string_view content, bool null_separated);

/// Reads the list (standard_input_list for standard input) and appends its
/// names.  False after the message on standard error when it cannot be
/// read or is not a list of names.
bool read_name_list(const std::string& list, bool null_separated, std::vector<std::string>& names,
                    report::Reporter& report);

}  // namespace cli
