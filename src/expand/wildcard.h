// Wildcard expansion of argument words.
#pragma once

#include <string>
#include <vector>

/// Expands "~", braces, "*", "?" and sets in every word; ends the program
/// with status 1 on every error and when a wildcard matched nothing.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments);
