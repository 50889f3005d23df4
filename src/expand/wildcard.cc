// Placeholder until wildcard expansion lands.
#include "expand/wildcard.h"
std::vector<std::string> expand_wildcards(const std::vector<std::string>& a) { return a; }
