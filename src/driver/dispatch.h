// The per-path dispatcher and the directory walk of -R.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lzh/dos_time.h"
#include "ops/context.h"
#include "ops/journal.h"
#include "ops/outcome.h"

namespace driver {

/// Hands every archive path to its session (ops::process_archive), and
/// walks directories under -R.  Under -R every archive is
/// visited once, whatever links the tree holds: no directory is walked
/// twice, a link to a directory is not followed, and a link to a file is
/// left for the end of the run (finish()), when it is followed only to a
/// file outside every directory walked.
class Dispatcher {
public:
    Dispatcher(const ops::Options& options, report::Reporter& report, ops::Prompt& prompt,
               const host::Zone& zone)
        : options_(options), report_(report), prompt_(prompt), clock_(zone) {}

    /// One path: a directory is walked under -R (else ignored), a file that
    /// is neither a directory nor a regular file is ignored, and an archive
    /// gets the operations.
    ops::Outcome dispatch_path(const std::string& path);

    /// The links to files met in the walks.
    ops::Outcome finish();

private:
    ops::Outcome recurse_directory(const std::string& path);

    const ops::Options& options_;
    report::Reporter& report_;
    ops::Prompt& prompt_;
    std::set<std::pair<uint64_t, uint64_t>> walked_directories_;  ///< device and inode
    std::vector<std::string> links_;  ///< links to files met in walks, in order
    lzh::DosClock clock_;             ///< the local times of the run's stamps
    ops::Leftovers leftovers_;        ///< temporary files of stopped runs, by directory
};

}  // namespace driver
