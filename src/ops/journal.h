// The rollback journal of an in-place pass.
//
// Before a pass writes into an archive, the bytes it will overwrite (and
// those a cut will drop) are kept beside the archive, with the archive's
// identity, size and times, and flushed to disk; only then does the pass
// write.  Once the archive is flushed and has its time, the journal goes.
// A run that finds a complete journal when it takes an archive's lock puts
// those bytes and times back: so a pass stopped at any point leaves the
// archive as it was, or done.
//
//   Journal journal(path);
//   journal.begin(file, status, ranges);   // before the first write
//   ... writes, flush, fsync, time ...
//   journal.commit();                      // or journal.rollback(file)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "ops/context.h"

namespace ops {

/// A span of the archive a pass writes or cuts off.
struct ByteRange {
    int64_t offset = 0;
    int64_t length = 0;
};

/// The ranges a journal keeps, told one by one in the archive's order (so
/// that a pass over many members need not hold them all).
class RangeList {
public:
    virtual ~RangeList() = default;
    /// How many each() tells.
    virtual uint64_t count() const = 0;
    /// Gives every range to put, in order; false when put refused one or
    /// they could not all be told (error() then tells a call that failed).
    virtual bool each(const std::function<bool(const ByteRange&)>& put) = 0;
    virtual host::Error error() const { return host::Error(); }
};

/// The journal's name for an archive: ".NAME.stamper-journal" beside it, a
/// name no operation takes for an archive or a backup.
std::string journal_name(const std::string& archive_path);

/// True when a directory entry's name is a journal's (whatever archive).
bool is_journal_name(const std::string& entry_name);

class Journal {
public:
    explicit Journal(std::string archive_path);
    /// The journal at journal_path, left for the archive under another of
    /// its names (a hard link).
    Journal(std::string archive_path, std::string journal_path);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    /// The system call that failed, for the report.
    enum class Call { none, open, read, write, fsync, utime, unlink, ftruncate, identity };

    /// Writes the journal of the ranges of the archive (open for reading and
    /// writing, locked, nothing written yet), whose status is `status`, and
    /// flushes it and its directory.  Also sets the archive's times to
    /// themselves, so that a pass that could not give them back never
    /// starts.  On failure nothing is left and failed_call() tells.
    host::Error begin(host::File& archive, const host::FileStatus& status,
                      const std::vector<ByteRange>& ranges);
    /// begin() with the ranges told by a list; its reads of the archive may
    /// move what the archive's buffer holds.
    host::Error begin(host::File& archive, const host::FileStatus& status, RangeList& ranges);
    /// True between begin() and commit() or a rollback that went through.
    bool active() const { return active_; }
    /// The pass is complete (the archive flushed to disk, its time set): the
    /// journal is removed.
    host::Error commit();
    /// Puts the kept bytes, the size and the times back into the archive
    /// (through `archive`, open for writing; its unflushed writes are
    /// dropped), flushes it, and removes the journal.  When that fails the
    /// journal stays, for the next run to roll back.
    host::Error rollback(host::File& archive);

    const std::string& path() const { return journal_; }
    Call failed_call() const { return failed_; }
    /// The file the failed call was about: the journal or the archive.
    const char* failed_subject() const;

private:
    std::string archive_;
    std::string journal_;
    bool active_ = false;
    Call failed_ = Call::none;
    bool failed_on_archive_ = false;
};

/// The report's text of a failed call ("%s: fwrite(): "), for call_failed.
const char* call_format(Journal::Call call);

/// The temporary files found in each directory of the run, listed once per
/// directory (a run over many archives of a directory does not list it for
/// each of them); shared by the archives of a run.
class Leftovers {
public:
    /// The names of the temporary files of the directory ("" or ending in
    /// '/'), listed on the first call.
    std::vector<std::string> temp_files(const std::string& directory);
    /// The temporary files that the caller's own listing of the directory
    /// found, taken in place of a listing of the first call.
    void listed(std::string directory, std::vector<std::string> names);
    /// An entry that is gone.
    void forget(const std::string& directory, const std::string& entry);

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> directories_;
};

/// What the look for a journal found.
enum class Recovery {
    none,         ///< no journal
    rolled_back,  ///< a complete journal, rolled back
    removed,      ///< an incomplete journal (a run stopped while writing it), removed
    failed,       ///< a journal that could not be rolled back or removed
};

/// Looks for the journal of the archive at path, whose lock the caller holds
/// (`locked` its status under the lock): a complete one is rolled back, an
/// incomplete one removed; then the temporary files that stopped runs left
/// beside it are removed.  Reports what it did; failed after the report.
Recovery recover_at_lock(const std::string& path, const host::FileStatus& locked,
                         const Context& context);

/// The last step of recover_at_lock alone: the temporary files that
/// stopped runs left beside the archive at path are removed (and said so).
void remove_temp_files(const std::string& path, const host::FileStatus& locked,
                       const Context& context);

/// The journals that recover_at_lock would roll back or remove, changing
/// nothing (for the dry run's list): the archive's own, and those of its
/// file under its other names in the directory.
std::vector<std::string> journals_found(const std::string& path, const host::FileStatus& locked);

}  // namespace ops
