// Finding, opening and walking an archive: the steps every operation on an
// archive begins with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "lzh/walker.h"
#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// True when a name's extension is .LZH, .LHA, .LZS (LArc) or .PMA (PMarc),
/// in any case.
bool has_archive_extension(const char* name);
/// True when an extension (with its '.') is one of has_archive_extension's.
bool is_archive_extension(std::string_view extension);

/// The archive an operation works on.
struct ArchiveName {
    std::string path;         ///< the file: the argument, with an extension
                              ///< added where it had none, links followed;
                              ///< left empty where it is the argument itself
    host::FileStatus status;  ///< its status when it was found
    bool as_given = false;    ///< the argument as it was given names the file

    /// The file's path, for the argument it was found from.
    const std::string& path_of(const std::string& argument) const {
        return as_given ? argument : path;
    }
};

/// Finds the archive an argument names: a name without extension gets
/// ".LZH" (then ".lzh", ".LHA", ".lha") unless it exists as written; another
/// extension than LZH or LHA is ignored without -f.  A symbolic link is
/// followed to the file it names, which is then the archive.  entry, when
/// given, is the status of the argument's own entry (lstat), taken just
/// now.  done, or ignored / failed after the messages.
Outcome resolve_archive_name(const std::string& argument, const host::FileStatus* entry,
                             const Context& context, ArchiveName& archive);

/// What the listing of the directory that an archive was found in showed
/// of it, under a walk.
struct ListedArchive {
    uint64_t device = 0;  ///< the entry's file, as listed
    uint64_t inode = 0;
    /// When the listing began; given only where the file system dates every
    /// change of a file (host::Directory::dates_changes()).
    std::optional<host::ListingStamp> stamp;
    bool journal = false;         ///< the listing holds the archive's journal
    bool other_journals = false;  ///< and journals of other names
    bool temp_files = true;       ///< it holds temporary files of stopped runs
};

/// An archive opened for one operation and locked for the whole of it, so
/// that a second run on the same archive waits.  After taking the lock it
/// checks that the path still names the file it locked (another run may have
/// replaced it meanwhile) and else opens the path again.
class LockedArchive {
public:
    /// waiting is called when another run holds the lock; it is waited for
    /// wait_seconds at most (host::error_timed_out()).  listed, when given,
    /// is what the listing that found the path showed of it: a file that has
    /// not changed since that listing needs no second look at its name, nor
    /// at its journal when the listing showed none.
    host::Error open(const std::string& path, host::Mode mode, int wait_seconds = 60,
                     const std::function<void()>& waiting = nullptr,
                     const ListedArchive* listed = nullptr);
    /// What a run finds first once it holds the lock: the journal of a pass
    /// that was stopped is rolled back (or removed when incomplete) and the
    /// temporary files of stopped runs go; the status is then taken again.
    /// False after the report.
    bool recover(const std::string& path, const Context& context);
    host::File& file() { return file_; }
    /// The status taken once the lock was held.
    const host::FileStatus& status() const { return status_; }

private:
    host::File file_;
    host::FileStatus status_;
    bool journal_ruled_out_ = false;  ///< the listing showed none, and nothing changed since
    bool temp_files_listed_ = true;   ///< the listing showed temporary files beside it
};

/// The walk's bytes from an open file, whose size is known.
class FileSource final : public lzh::ByteSource {
public:
    FileSource(host::File& file, int64_t size) : file_(file), size_(size) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override;
    int64_t size() const override { return size_; }
    /// The error of the last failed read.
    host::Error error() const { return error_; }

private:
    host::File& file_;
    int64_t size_;
    host::Error error_{};
};

/// The messages of a walk that ended in something other than the end of
/// the member chain.  path names the archive.
/// not_archive: the two reasons (traces and findings);
/// cut_short / broken: why the operation stops; read_error: "fread(): ".
void report_walk_failure(lzh::Event event, const lzh::MemberWalker& walker,
                         const FileSource& source, const std::string& path,
                         report::Reporter& report);

/// A member's name as the messages show it: directory and file name, its
/// control bytes escaped.
std::string member_label(const lzh::Member& member);

}  // namespace ops
