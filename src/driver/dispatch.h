// The per-path dispatcher and the directory walk of -R.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/candidates.h"
#include "driver/identities.h"
#include "driver/job.h"
#include "driver/ordered_output.h"
#include "driver/workers.h"
#include "host/host.h"
#include "lzh/dos_time.h"
#include "ops/context.h"
#include "ops/journal.h"
#include "ops/outcome.h"
#include "report/progress.h"

namespace driver {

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
///
/// With more than one job the paths are worked on by that many threads
/// (Workers), and everything is said and done as in the sequential run:
/// the messages in its order (the walk's own ones kept between the
/// archives'), the questions one at a time in that order, the same
/// outcome.  What the walk looks at waits for the work that could change
/// it: a directory is listed, and a named path looked at, once no earlier
/// job is at work there.
class Dispatcher {
public:
    /// jobs: how many archives are worked on at once (1: each in turn, on
    /// this thread).
    Dispatcher(const ops::Options& options, report::Reporter& report, ops::Prompt& prompt,
               const host::Zone& zone, int jobs = 1);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    /// A path the user named: a directory is walked under -R (else
    /// ignored), a file that is neither a directory nor a regular file is
    /// ignored, and any other path gets the operations.
    void dispatch_path(const std::string& path);

    /// The links to files met in the walks.
    void finish();
    /// Waits for the work handed over and writes every message still kept;
    /// called once, last.
    void close();

    /// True once writing to standard output or standard error failed (or,
    /// with workers, work stopped on an exception): no further archive is
    /// begun.
    bool output_failed() const;

    /// Every path's outcome, combined (complete after close()).
    ops::Outcome outcome() const { return outcome_; }

    /// The progress line told of every path begun and finished, in the
    /// order of the output (none: nullptr).
    void set_progress(report::Progress* progress);

private:
    /// What the threads of a run with several jobs share.
    struct Parallel;

    /// A path named, or (walked_link) a link to a file met in a walk.
    void dispatch(const std::string& path, bool walked_link);
    /// With workers: waits until no earlier job can change what the path
    /// names, and gives the claim of its job.
    Claim claim_path(const std::string& path);
    /// Works on one path now, or hands it to the workers.
    void submit(ArchiveJob job, const Claim& claim);
    /// A path named that is passed over before any operation, for the
    /// progress line's count.
    void passed_over(const std::string& path);

    /// A directory of a walk (see dispatch.cc).
    struct Node;
    /// Walks the directory at path, open already.
    void walk(const std::string& path, host::Directory directory);
    /// Opens the node's directory and takes its status, and (ahead, unless
    /// an earlier job is at work there) lists it; the directories below go
    /// to next.  On any thread.
    void prepare(Node& node, bool ahead, std::vector<std::shared_ptr<AheadTask>>& next);
    /// The listing of the node's directory and what the walk is to do with
    /// each entry.  On any thread.
    void list_entries(Node& node, std::vector<std::shared_ptr<AheadTask>>& next);
    /// The walk of a node in its turn: ahead, when it was handed ahead.
    void walk_node(Node& node, bool ahead);
    /// The entries of a listed node, in its turn.
    void walk_items(Node& node);
    /// An archive a listing showed, in its turn.
    void found_archive(const Node& node, uint32_t index, bool journal, const Claim& claim);
    /// The directories below a node from the first given on are not
    /// walked: the work ahead on them is dropped.
    void drop_below(Node& node, size_t first);
    void walk_link(const std::string& child, const std::string& name,
                   const host::Directory& directory, bool candidate);
    /// The failure of a directory that cannot be opened or listed.
    void directory_failed(const std::string& path, host::Error error);
    /// The identity of the directory a path's file is in, by the directory
    /// part of the path (asked once per directory text).
    bool parent_identity(const std::string& path, std::pair<uint64_t, uint64_t>& identity);
    /// True when the file at path (a file named, or a link's target) was
    /// visited already; else it counts as visited from now on.
    bool seen_before(const std::string& path, const host::FileStatus& status, bool link);
    /// True when the open directory's file system, on that device, dates
    /// every change of a file (asked once per device; on any thread).
    bool dates_changes(const host::Directory& directory, uint64_t device);

    const ops::Options& options_;
    ops::Leftovers leftovers_;  ///< temporary files of stopped runs, by directory
    std::unique_ptr<Parallel> parallel_;
    /// Where the dispatcher's own messages go: the run's reporter, or with
    /// workers one that keeps them in their place between the archives'.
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
    std::mutex dating_mutex_;
    /// Where the work on a walk's archives stays, on this thread.
    JobPlace place_;
    lzh::DosClock clock_;  ///< the local times of the run's stamps
    report::Progress* progress_ = nullptr;
};

}  // namespace driver
