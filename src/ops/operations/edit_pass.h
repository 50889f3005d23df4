// The member header edit pass: -t, -c, -C and -S.
#pragma once

#include <cstdint>
#include <optional>

#include "ops/outcome.h"

namespace ops {

class ArchiveSession;

/// Rewrites every member header of the archive in place (member times, name
/// conversions, checksums and header CRCs); under -S also removes the
/// garbage behind the end mark and a Mac header in front.  The whole member
/// chain is read and checked before the first byte is written, so a pass
/// that fails for a reason in the archive changes nothing; under -e nothing
/// is written at all.  The session's archive is open (for reading and
/// writing unless under -e) and not walked yet.  With updates_time the
/// archive gets the time of its newest (-r: oldest) member once the pass
/// is done, else its time is kept.  With a stamp (-tSTAMP) the archive and
/// its members get that time instead; the archive's is set once the
/// journal holds its own, so that undoing the pass restores both.
Outcome edit_member_headers(ArchiveSession& session, bool updates_time,
                            std::optional<int64_t> stamp = std::nullopt);

}  // namespace ops
