// The changes the edit pass makes to one member header.
#pragma once

#include <cstdint>
#include <vector>

#include "lzh/dos_time.h"
#include "lzh/header.h"
#include "ops/file_time.h"
#include "ops/options.h"

namespace ops {

/// The stamps -t gives members: the archive's time as a local DOS stamp
/// (levels 0 and 1) and as seconds (level 2 and Unix times), as the archive
/// keeps it; worked out once for a pass.
struct MemberStamps {
    MemberStamps(int64_t archive_time, lzh::DosClock& clock);
    uint32_t dos;
    uint32_t seconds;
};

/// Applies -t (every time field of the member gets the stamps) and the name
/// conversions of options to a copy of the member's header, then recomputes
/// its checksum and header CRC.  The header keeps its length.  What changed
/// is noted in pass.
void edit_header(const lzh::Member& member, const Options& options, const MemberStamps& stamps,
                 std::vector<uint8_t>& header, PassReport& pass);

}  // namespace ops
