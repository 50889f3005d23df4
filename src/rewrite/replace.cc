// Placeholder until the helpers land.
#include "rewrite/replace.h"
std::string strip_extension(const char* path) { return path; }
int read_key_echo() { return 0; }
bool ask_overwrite(const char*, const char*) { return false; }
int copy_rest(host::File&, host::File&, const char*, const char*) { return -1; }
int copy_bytes(host::File&, host::File&, const char*, const char*, uint32_t) { return -1; }
ProcessResult copy_file(const char*, const char*) { return -1; }
