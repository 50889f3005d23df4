// Placeholder until the rename lands.
#include "rewrite/rename.h"
ProcessResult rename_member(const char*) { return -1; }
