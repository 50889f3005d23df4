// "@file" words: replaced by the words of their files.
#pragma once

#include <string>
#include <vector>

/// Replaces every "@file" word of arguments by the words of its file, then
/// appends the words of config_word ("@PATH", or empty).  Ends the program
/// with status 1 when a file cannot be opened.
void expand_indirect_files(const std::string& config_word, std::vector<std::string>& arguments);
