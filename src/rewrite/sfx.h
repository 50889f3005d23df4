// Self-extracting archive conversion.
#pragma once

#include <cstdint>
#include <string>

#include "driver/settings.h"
#include "host/host.h"

/// Writes the plain archive inside a self-extracting one as NAME.LZH; on 0
/// new_name holds its path.
ProcessResult convert_sfx(const char* path, std::string& new_name);

/// The position of the first occurrence of text (without its zero byte) in
/// the length bytes at area, or -1.  Case matters.
long find_bytes(const uint8_t* area, const char* text, uint32_t length);

/// The extension of the final component of path, from its last '.' on (the
/// '.' included), or "" when the final component has none.
std::string file_extension(const char* path);

/// 0 when the file exists (status filled), nonzero otherwise; the failure
/// is reported only above verbosity 3.
int quiet_stat(const char* path, host::FileStatus& status);
