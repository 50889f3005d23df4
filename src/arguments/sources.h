// The environment variable STAMPER, a source of words besides the command
// line (the configuration file is cli/config_file.h's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/reporter.h"

namespace arguments {

/// Appends the words of the environment variable's value; false when it is
/// not set.
bool insert_environment_options(std::vector<std::string>& words,
                                const std::optional<std::string>& value);

/// Splits value into words by the quoting rules of the environment variable.
std::vector<std::string> split_words(const char* value);

}  // namespace arguments
