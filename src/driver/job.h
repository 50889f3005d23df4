// One path to work on, and the work on it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "ops/archive.h"
#include "ops/context.h"
#include "ops/journal.h"
#include "ops/outcome.h"
#include "report/progress.h"

namespace driver {

/// One path to work on, as the dispatcher met it.
struct ArchiveJob {
    std::string path;   ///< as the messages show it
    bool named = true;  ///< named by the user, not found by a walk
    /// The directory a walk found the path in, and that directory's path
    /// (the path's own text up to its last '/'): the work on the path stays
    /// in that directory.  Empty for a named path.
    std::shared_ptr<const host::Directory> directory;
    std::string directory_path;
    /// What the listing or a status query said of the path's entry.
    host::FileStatus entry;
    bool entry_known = false;
    /// For a path found in a walk: what its directory's listing showed.
    std::optional<ops::ListedArchive> listed;
};

/// Runs the operations the options ask for on one path, in their fixed
/// order; its messages go to `report`, its questions to `prompt`.
/// leftovers: the temporary files of stopped runs, by directory.
ops::Outcome run_job(const ArchiveJob& job, const ops::Options& options, report::Reporter& report,
                     ops::Prompt& prompt, lzh::DosClock& clock, ops::Leftovers& leftovers);

/// What became of a path, as the progress line counts it: its outcome, and
/// whether the reporter noted a change.
report::PathResult path_result(ops::Outcome outcome, bool changed);

}  // namespace driver
