// The archive time: set from the newest (or oldest) member, or from the -t
// time stamp.
#pragma once

#include <cstdint>

#include "lzh/dos_time.h"
#include "ops/options.h"
#include "ops/outcome.h"
#include "report/reporter.h"

namespace ops {

class ArchiveSession;

/// Walks the session's archive and gives it the time of its newest member
/// (-r: oldest; -d leaves directory members out).  ignored when it is not
/// an archive; failed when it cannot be read, is cut short or broken, or
/// its time cannot be set.
Outcome update_archive_time(ArchiveSession& session);

/// The calendar time of a -t stamp, shown at the traces.
int64_t stamp_time(const StampArgument& stamp, lzh::DosClock& clock, report::Reporter& report);

/// Gives the session's archive the time of the -t stamp.
Outcome set_time_from_argument(ArchiveSession& session, int64_t time);

}  // namespace ops
