// One session per archive path: the archive is found, opened and locked
// once, its member chain walked once, and every operation the options ask
// for works on what that walk found, the lock held until the last of them
// is done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "lzh/walker.h"
#include "ops/archive.h"
#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// A path to work on, as the caller met it.
struct ArchivePath {
    std::string path;
    /// The status of the entry itself (lstat), when the caller took it just
    /// before; the name resolution then need not ask again.
    std::optional<host::FileStatus> entry;
    /// What the listing of its directory showed of it, for a path found in
    /// a walk: the open then need not look at its name or journal again.
    std::optional<ListedArchive> listed;
};

/// Every operation the options ask for, on one path: the member rename, or
/// the self-extracting conversion, the -t stamp, the member header edit
/// pass and the archive time update, in that order.  clock converts the
/// run's DOS stamps.
Outcome process_archive(const ArchivePath& path, const Context& context, lzh::DosClock& clock);

/// What the walk of the member chain found.
struct WalkRecord {
    lzh::Event end = lzh::Event::end_of_chain;  ///< how the chain ended
    int64_t end_position = 0;                   ///< the end mark's offset, or where the chain ended
    bool garbage = false;                       ///< bytes follow the end mark
    bool mac = false;                           ///< the archive lies behind a Mac header
    size_t members = 0;
    /// The newest and the oldest member time that count for the archive's
    /// time (-d leaves directory members out); empty when none counts.
    std::optional<int64_t> newest;
    std::optional<int64_t> oldest;
};

/// What an operation does at each member of a walk.
class MemberVisitor {
public:
    virtual ~MemberVisitor() = default;
    /// One member; false stops the walk (the visitor has reported why).
    virtual bool member(const lzh::Member& member) = 0;
    /// After a member of the session's walk: what the walk found next.
    virtual void followed_by(lzh::Event, const lzh::MemberWalker&) {}
    /// True when member() reads the archive's file itself (the walk then
    /// views the file anew for the next header).
    virtual bool reads_archive() const { return false; }
    /// True when member() has nothing to do at a member whose header's
    /// checksum and header CRC are right: the walk checks them and gives it
    /// only the others.
    virtual bool only_faulty() const { return false; }
    /// False when followed_by() does nothing in this walk.
    virtual bool follows() const { return true; }
};

/// One archive, from its name to its last change.
class ArchiveSession {
public:
    ArchiveSession(const Context& context, lzh::DosClock& clock)
        : context_(context), report_(context.report), clock_(clock) {}

    /// Finds the archive the path names (resolve_archive_name); the path
    /// must outlive the session.
    Outcome find(const ArchivePath& path);
    /// Opens and locks the archive; the lock is held until the session ends
    /// (or its file is closed).  failed after the report.
    Outcome open(host::Mode mode);
    /// open() without the reports.
    host::Error try_open(host::Mode mode);
    /// The reports of open(): its failure, or the trace of the open file.
    void report_open(host::Error e);
    /// What comes first under the lock (open() does it): a stopped pass is
    /// rolled back from its journal and what stopped runs left is removed.
    /// failed after the report.
    Outcome recover();
    /// Takes the archive's status again (after its time was set).
    Outcome refresh_status();

    /// Under the time update the walk also compares the member times and, at
    /// the traces, lists them.
    void compare_times(bool on) { compare_times_ = on; }
    /// The walk: every member to the visitor (when given), then the end of
    /// the chain recorded.  done at the end mark or the end of the chain,
    /// ignored when the file is not an archive, failed when the walk was cut
    /// short, broken, could not read or the visitor stopped it.  The reports
    /// of a walk that stopped are left to report_walk_end(), so that the
    /// operation can close first.
    Outcome walk(MemberVisitor* visitor, report::Level mac_level);
    /// The reports of the walk's end, when it was no end of the chain (none
    /// when the visitor stopped it).
    void report_walk_end() const;
    /// The members once more, for writes that the first walk could not keep
    /// in memory; failed after the report when the chain does not end as it
    /// did (failed without one when a write to the archive failed as the
    /// walk moved on).
    Outcome walk_again(MemberVisitor& visitor);

    /// The archive's time under the time update: its newest member's (-r:
    /// oldest), or its own time when no member counts.
    int64_t member_time() const;

    /// Under --dry-run: whether to list changes instead of making them.
    bool dry_run() const { return context_.options.dry_run; }
    /// Lists a change that would be made to the archive (a member's when
    /// member is given).
    void list_change(const std::string* member, const char* what, const std::string& old_value,
                     const std::string& new_value);
    /// The dry run's counterpart of setting the archive's time: the change
    /// listed, or the report that it needs none.
    void list_time(int64_t time, report::Level threshold);
    /// Under --dry-run the archive's time as it would be after a change
    /// (the -t stamp), for the steps after it.
    void assume_time(int64_t time) { status_.mtime = clock_.kept_time(time); }
    /// A change has been listed.
    bool listed() const { return listed_; }

    const Context& context() const { return context_; }
    lzh::DosClock& clock() { return clock_; }
    const std::string& path() const { return archive_.path_of(argument()); }
    /// The path as the caller gave it.
    const std::string& argument() const { return argument_ != nullptr ? *argument_ : none_; }
    const char* name() const { return path().c_str(); }
    host::File& file() { return locked_.file(); }
    /// The status taken under the lock.
    const host::FileStatus& status() const { return status_; }
    FileSource& source() { return *source_; }
    const WalkRecord& record() const { return record_; }

private:
    void count_time(const lzh::Member& member);
    /// The walk of the time update alone (no visitor, no trace): the
    /// members' times counted; the event that ended it.
    lzh::Event walk_times(lzh::MemberWalker& walker, report::Level mac_level);
    /// count_time with the trace of the comparisons.
    void count_time_listed(const lzh::Member& member);
    /// The walk of a visitor that takes only the members whose header's
    /// checksum or CRC is wrong, and follows none; the event that ended it
    /// (member when the visitor stopped it).
    lzh::Event walk_checks(lzh::MemberWalker& walker, MemberVisitor& visitor,
                           report::Level mac_level);
    /// The scan of both: with plain_times the members' times kept as the
    /// time update keeps them, else counted by count_time where times are
    /// compared; then check(header), whose false stops the scan.
    template <class Check>
    lzh::Event scan_times(lzh::MemberWalker& walker, report::Level mac_level, bool plain_times,
                          Check check);

    const Context& context_;
    report::Reporter& report_;
    lzh::DosClock& clock_;
    const std::string* argument_ = nullptr;  ///< the path given to find()
    static inline const std::string none_;
    ArchiveName archive_;
    std::optional<ListedArchive> as_listed_;  ///< the archive found, as its listing showed it
    LockedArchive locked_;
    host::FileStatus status_;
    std::optional<FileSource> source_;
    std::optional<lzh::MemberWalker> walker_;  ///< the session's walk, kept for its end reports
    WalkRecord record_;
    bool compare_times_ = false;
    bool stopped_ = false;  ///< the visitor stopped the walk
    bool listed_ = false;   ///< a change was listed
    int64_t best_ = 0;      ///< the member time the listing compares with
};

}  // namespace ops
