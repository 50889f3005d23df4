// The archive time: set from the newest (or oldest) member, or from the -t
// time stamp.
#pragma once

#include <string>

#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// Gives the archive the time of its newest member (-r: oldest; -d leaves
/// directory members out).  ignored when it is not an archive; failed when
/// it is missing, cannot be read, is cut short or broken, or its time cannot
/// be set.
Outcome update_archive_time(const std::string& argument, const Context& context);

/// Gives the archive the time of the -t stamp.
Outcome set_time_from_argument(const std::string& argument, const Context& context);

}  // namespace ops
