// Self-extracting archive conversion.
#pragma once

#include <string>

#include "driver/settings.h"

/// Writes the plain archive inside a self-extracting one as NAME.LZH; on 0
/// new_name holds its path.
ProcessResult convert_sfx(const char* path, std::string& new_name);
