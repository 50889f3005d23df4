// Trailing garbage removal at the end mark of an archive (-S, -e, -m, -p).
#pragma once

#include <cstdint>

#include "host/host.h"

/// Called by the edit pass after each member, with the archive open for
/// reading and writing and positioned after the member's data.  0: the end
/// mark is here (garbage removed, reported, or none); 2: no end mark here
/// (position unchanged); -1: failed, or neither end mark nor member.
/// archive_time is the archive's time from before the pass, for the -m
/// backup.
int strip_trailing_garbage(const char* path, host::File& archive, int64_t archive_time);
