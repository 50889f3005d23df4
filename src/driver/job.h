// One path to work on, and the work on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "ops/archive.h"
#include "ops/context.h"
#include "ops/journal.h"
#include "ops/outcome.h"
#include "report/progress.h"

namespace driver {

/// A directory that a walk listed, shared by the jobs on the archives it
/// found there: the work on each of them stays in the open directory.
struct ListedDirectory {
    std::string path;  ///< as the messages show it
    host::Directory directory;
    uint64_t device = 0;  ///< the directory's identity
    uint64_t inode = 0;
    std::vector<host::Entry> entries;  ///< its listing
    /// When the listing began, where the file system dates every change.
    std::optional<host::ListingStamp> stamp;
    bool temp_files = false;  ///< it holds temporary files of stopped runs
    bool journals = false;    ///< it holds journals
    /// The jobs on its archives handed to the workers and not finished
    /// (under the workers' lock).
    mutable size_t unfinished = 0;
};

/// The path of an entry of a directory, as the messages show it.
std::string entry_path(const std::string& directory, const std::string& name);

/// One path to work on, as the dispatcher met it: a path named (or a link
/// met in a walk), or an archive that a walk found in a listed directory.
struct ArchiveJob {
    std::string path;   ///< as the messages show it (a path named or a link)
    bool named = true;  ///< named by the user, not found by a walk
    /// What a status query said of the path's entry.
    host::FileStatus entry;
    bool entry_known = false;
    /// For an archive found in a walk: the directory and its entry there
    /// (path and entry are then made from them).
    std::shared_ptr<const ListedDirectory> found_in;
    uint32_t index = 0;
    bool journal = false;  ///< the listing holds the archive's journal
};

/// The directory that the work on walk archives stays in, kept from one
/// job to the next in the same directory (on one thread).
class JobPlace {
public:
    JobPlace() = default;
    ~JobPlace() { leave(); }
    JobPlace(const JobPlace&) = delete;
    JobPlace& operator=(const JobPlace&) = delete;

    /// Work from now on in the directory the job was found in (none for a
    /// path named).
    void enter(const ArchiveJob& job);
    /// Work from now on outside any listed directory.
    void leave();

private:
    std::shared_ptr<const ListedDirectory> directory_;
    std::optional<host::DirectoryScope> scope_;
};

/// Runs the operations the options ask for on one path, in their fixed
/// order; its messages go to `report`, its questions to `prompt`.
/// leftovers: the temporary files of stopped runs, by directory; place:
/// where the work on a walk's archive stays (entered here).
ops::Outcome run_job(const ArchiveJob& job, const ops::Options& options, report::Reporter& report,
                     ops::Prompt& prompt, lzh::DosClock& clock, ops::Leftovers& leftovers,
                     JobPlace& place);

/// What became of a path, as the progress line counts it: its outcome, and
/// whether the reporter noted a change.
report::PathResult path_result(ops::Outcome outcome, bool changed);

}  // namespace driver
