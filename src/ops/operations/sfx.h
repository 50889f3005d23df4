// Self-extracting archive conversion (-s, or the name unshell): the plain
// archive inside an LHA, LHa or LHarc self-extracting program is written as
// NAME.LZH; the program is never run and the input never changed.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "ops/archive.h"
#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// Writes the plain archive; on done, new_name holds its path.
Outcome convert_sfx(const std::string& path, std::string& new_name, const Context& context);

/// The position of the first occurrence of text (without its zero byte) in
/// the length bytes at area, or -1.  Case matters.
long find_bytes(const uint8_t* area, const char* text, uint32_t length);

}  // namespace ops
