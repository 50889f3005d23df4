// Placeholder until the edit pass lands.
#include "edit/edit_pass.h"
ProcessResult edit_member_headers(const char*) { return 0; }
