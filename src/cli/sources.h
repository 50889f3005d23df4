// Option sources besides the command line: the configuration file and the
// environment variable STAMPER.
#pragma once

#include <string>
#include <vector>

/// 0 with "@PATH" of the configuration file in result, or -1 when none exists.
int find_config_file(std::string& result, const char* invocation_path);

/// Appends the words of the environment variable name to arguments; false
/// (nothing changed) when the variable is not set.
bool insert_environment_options(std::vector<std::string>& arguments, const char* name);

/// Splits value into words by the quoting rules of the environment variable.
std::vector<std::string> split_words(const char* value);
