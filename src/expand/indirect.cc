// Placeholder until indirect files land.
#include "expand/indirect.h"
void expand_indirect_files(const std::string&, std::vector<std::string>&) {}
