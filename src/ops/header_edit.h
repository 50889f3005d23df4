// The changes the edit pass makes to one member header.
#pragma once

#include <cstdint>
#include <vector>

#include "lzh/header.h"
#include "ops/file_time.h"
#include "ops/options.h"

namespace ops {

/// Applies -t (the member gets archive_time) and the name conversions of
/// options to a copy of the member's header, then recomputes its checksum
/// and header CRC.  The header keeps its length.  What changed is noted in
/// pass.
void edit_header(const lzh::Member& member, const Options& options, int64_t archive_time,
                 std::vector<uint8_t>& header, PassReport& pass);

}  // namespace ops
