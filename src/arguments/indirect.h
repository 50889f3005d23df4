// "@file" words: replaced by the words of their files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/reporter.h"

namespace arguments {

/// Replaces every "@file" word before a "--" by its file's words (the words
/// after a "--" are names, whatever they begin with), then appends the words
/// of config_word ("@PATH" or empty).  ExitRequest{status::usage} after the message
/// when a file cannot be read.
std::optional<report::ExitRequest> expand_indirect_files(const std::string& config_word,
                                                         std::vector<std::string>& words,
                                                         report::Reporter& report);

}  // namespace arguments
