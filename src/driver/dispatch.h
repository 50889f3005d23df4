// The per-path dispatcher and the directory walk of -R.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/candidates.h"
#include "driver/identities.h"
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

/// Walks the paths it is given, directories under -R, and hands every path
/// to work on to run_job.  Under -R every file is visited once, however it
/// is reached: no directory is walked twice, a link to a directory met in a
/// walk is not followed, a link to a file is left for the end of the run
/// (finish()), a file met again (a second name, a second mention) is passed
/// over, and only the files a walk takes for archives are part of it (see
/// Candidates).  Each directory below a named one is opened relative to its
/// parent and never through a link, and the files of an archive found in
/// it are reached relative to it, so that no swap of a directory for a link
/// during the run leads the work elsewhere.
class Dispatcher {
public:
    Dispatcher(const ops::Options& options, report::Reporter& report, ops::Prompt& prompt,
               const host::Zone& zone);

    /// A path the user named: a directory is walked under -R (else
    /// ignored), a file that is neither a directory nor a regular file is
    /// ignored, and any other path gets the operations.
    void dispatch_path(const std::string& path);

    /// The links to files met in the walks.
    void finish();

    /// Every path's outcome, combined.
    ops::Outcome outcome() const { return outcome_; }

    /// The progress line told of every path begun and finished (none:
    /// nullptr).
    void set_progress(report::Progress* progress) { progress_ = progress; }

private:
    /// A path named, or (walked_link) a link to a file met in a walk.
    void dispatch(const std::string& path, bool walked_link);
    /// Works on one path now.
    void submit(const ArchiveJob& job);
    /// A path named that is passed over before any operation, for the
    /// progress line's count.
    void passed_over(const std::string& path);
    void walk(const std::string& path, const std::shared_ptr<const host::Directory>& directory);
    void walk_entry(const std::string& path, const host::Entry& entry,
                    const std::shared_ptr<const host::Directory>& directory,
                    const std::string& child, const Candidates& candidates);
    /// The identity of the directory a path's file is in, by the directory
    /// part of the path (asked once per directory text).
    bool parent_identity(const std::string& path, std::pair<uint64_t, uint64_t>& identity);
    /// True when the file at path (a file named, or a link's target) was
    /// visited already; else it counts as visited from now on.
    bool seen_before(const std::string& path, const host::FileStatus& status, bool link);
    /// True when the open directory's file system, on that device, dates
    /// every change of a file (asked once per device).
    bool dates_changes(const host::Directory& directory, uint64_t device);

    const ops::Options& options_;
    report::Reporter& report_;
    ops::Prompt& prompt_;
    CandidateRules rules_;
    ops::Outcome outcome_ = ops::Outcome::done;
    IdentitySet walked_directories_;
    IdentitySet visited_files_;
    /// Named files and followed links by directory and name, so that a file
    /// replaced by its operation (a new inode under the old name) is not
    /// taken for a new one.
    std::set<std::tuple<uint64_t, uint64_t, std::string>> visited_names_;
    std::map<std::string, std::pair<uint64_t, uint64_t>> parents_;
    std::vector<std::string> links_;  ///< links to files met in walks, in order
    /// The devices seen in walks, and whether their file systems date changes.
    std::vector<std::pair<uint64_t, bool>> dating_;
    lzh::DosClock clock_;       ///< the local times of the run's stamps
    ops::Leftovers leftovers_;  ///< temporary files of stopped runs, by directory
    report::Progress* progress_ = nullptr;
};

}  // namespace driver
