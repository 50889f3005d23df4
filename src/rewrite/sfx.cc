// Placeholder until the conversion lands.
#include "rewrite/sfx.h"
ProcessResult convert_sfx(const char*, std::string&) { return 3; }
