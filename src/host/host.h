// The host layer: the one place that touches the operating system.
//
// Everything above it reads like an MS-DOS program: paths are byte strings,
// times are 64-bit calendar seconds, and a failed call hands back the
// system's error value (host::Error) instead of leaving it in a global.
// Nothing outside src/host includes a POSIX header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---------------------------------------------------------------- errors

/// A system error value (errno); 0 means none.  Calls that can fail return
/// one, so that `if (host::Error e = host::stat(...))` reads "if it failed".
class [[nodiscard]] Error {
public:
    constexpr Error() = default;
    constexpr explicit Error(int value) : value_(value) {}
    constexpr explicit operator bool() const { return value_ != 0; }
    constexpr int value() const { return value_; }
    constexpr bool operator==(const Error&) const = default;

private:
    int value_ = 0;
};

/// The MS-DOS run-time library's number (0 to 35) for an error, or -1 when
/// the system's value has no counterpart (a full disk, an I/O error, ...).
int dos_error_number(Error error);

/// The system's own text for an error (strerror).
std::string system_error_text(Error error);

// Values for the cases the program makes up itself.
Error error_is_directory();  ///< a directory opened as a file
Error error_invalid();       ///< a position or size that cannot be
Error error_special();       ///< a FIFO, device or socket where a file must be
Error error_timed_out();     ///< a lock that another holder kept too long
Error error_exists();        ///< a name that another file has taken

// ------------------------------------------------------------ file status

/// What a status query tells about a directory entry.
struct FileStatus {
    bool is_directory = false;
    bool is_regular = false;
    bool is_symlink = false;  ///< only from lstat()
    int64_t mtime = 0;        ///< modification time, whole seconds since 1970
    int64_t mtime_nsec = 0;   ///< and its nanoseconds
    int64_t atime = 0;        ///< access time, whole seconds since 1970
    int64_t atime_nsec = 0;   ///< and its nanoseconds
    int64_t ctime = 0;        ///< status change time (any write, time or name change)
    int64_t ctime_nsec = 0;   ///< and its nanoseconds
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    unsigned mode = 0;  ///< permission bits (mode & 07777)
    unsigned owner = 0;
    unsigned group = 0;
    unsigned links = 1;  ///< names of the file (hard links)

    bool same_file(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
};

/// Status query that follows links.
Error stat(const char* path, FileStatus& status);
/// Status query of the entry itself (a link is not followed).
Error lstat(const char* path, FileStatus& status);
/// True when a status query of the path succeeds (any kind of entry).
bool exists(const char* path);

Error remove(const char* path);
/// Renames, replacing an existing new_path atomically.
Error rename(const char* old_path, const char* new_path);

/// Gives the file both access and modification time `time` by path,
/// following links (as touch does; the file need not be writable).
Error set_file_time(const char* path, int64_t time);

/// Gives the file the access and modification times of `like` exactly
/// (seconds and nanoseconds), by path, following links: a file's own times
/// put back as they were read.
Error set_file_times(const char* path, const FileStatus& like);

/// Flushes to disk the directory entry of the path's final component (the
/// directory holding it), after a file was made, renamed or removed there.
void sync_directory_of(const std::string& path);

/// The file a path names once every symbolic link of its final component
/// has been followed; a relative target is taken relative to the link's
/// directory.  A path that is no link comes back as it is.
Error resolve_links(const std::string& path, std::string& resolved);

/// The absolute path without links, "." or ".." (realpath); empty when the
/// path cannot be resolved.
std::string canonical_path(const char* path);

/// True when the program runs as root (files it writes keep their owner).
bool running_as_root();
/// EACCES (or the error of the check) unless the program's user owns the
/// file or may write it: an operation that replaces a file must not take
/// over a file its user could not change.
Error may_change(const char* path, const FileStatus& status);
/// The user the program runs as (its effective user id).
unsigned current_user();

/// The longest path the host takes (PATH_MAX - 1).
size_t path_limit();

// ------------------------------------------------------------------ files

enum class Mode {
    read,            ///< existing file, reading
    read_write,      ///< existing file, reading and writing, not truncated
    write_truncate,  ///< created or truncated, writing
    create_new,      ///< created, never an existing file; reading and writing,
                     ///< no permission for anyone else
};

enum class Whence { start, current, end };

/// An open file with stdio-like semantics (end-of-file and error
/// indicators, a position that may be sought past the end) over a small
/// read buffer.  Writes that fall inside the buffer (a header written back
/// where it was read) are kept there and written with one call by flush(),
/// as the span of the buffer from the first to the last byte written (the
/// bytes between are the file's own, as read); flush() also runs before the
/// buffer moves, before any other use of the descriptor and on close.
/// Closed on destruction; close() reports the result where a caller needs it.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    /// Opens the path; a directory is refused as on MS-DOS.  A FIFO, device
    /// or socket is never waited for: it is opened without blocking and
    /// refused (error_special()).  A caller that locks the file and takes
    /// its status right after, refusing there what is no regular file, may
    /// leave the kind to itself (left_to_caller): open() then asks for no
    /// status, and lock() refuses a special file before it would wait.  Such
    /// a file (an archive) is also read without a change of its access time
    /// where the system lets the user (O_NOATIME: its owner, or root).
    enum class Kind { checked, left_to_caller };
    Error open(const char* path, Mode mode, Kind kind = Kind::checked);
    bool is_open() const { return fd_ >= 0; }

    /// Takes an exclusive advisory lock (flock); it is held until the file
    /// is closed.  When another holder has it, waiting() is called once and
    /// the lock is waited for wait_seconds at most (error_timed_out() after
    /// that; a signal that ends the program ends the wait too, EINTR).
    Error lock(int wait_seconds, const std::function<void()>& waiting);

    /// Reads up to count bytes at the position; a short count sets the
    /// end-of-file indicator (at the end) or the error indicator.
    size_t read(void* data, size_t count);
    /// read() at offset: the position moves there first.
    size_t read_at(int64_t offset, void* data, size_t count) {
        pos_ = offset;
        eof_ = false;
        return read(data, count);
    }
    /// The bytes at offset without a copy: read into the buffer (from
    /// offset on) unless it holds count of them already, and given where
    /// they lie there.  available is how many the buffer holds from offset
    /// on: count or more, fewer only at the end of the file (the end-of-file
    /// indicator is then set) or on a read error (the error indicator).
    /// count is at most view_limit.  The bytes stay there until the next
    /// call on the file other than view() of bytes the buffer holds; a
    /// write that falls inside them changes them.  The position moves behind
    /// the count bytes.
    const unsigned char* view(int64_t offset, size_t count, size_t& available);
    static constexpr size_t view_limit = 8192;
    /// Writes count bytes at the position; returns how many were written
    /// (or taken into the buffer, to be written by flush()).
    size_t write(const void* data, size_t count);
    /// Writes what the buffer holds of earlier writes.  False when this or
    /// any earlier flush failed.
    bool flush() { return dirty_begin_ == dirty_end_ ? !write_failed_ : flush_dirty(); }
    /// Forgets the writes not yet flushed and clears the error indicators,
    /// so that the file can be written again after a failure (its bytes put
    /// back as they were).
    void discard_writes();
    /// Moves the position and clears the end-of-file indicator; fails when
    /// the result would be negative.
    Error seek(int64_t offset, Whence whence);
    int64_t tell() const { return pos_; }
    bool eof() const { return eof_; }
    bool error() const { return error_; }
    /// True when a write of this file failed (and was not discarded).
    bool write_failed() const { return write_failed_; }
    /// The error of the last failed read, write or flush.
    Error last_error() const { return last_error_; }

    /// Cuts the file to length bytes.
    Error truncate(int64_t length);
    /// Writes the file's data to disk (fsync).
    Error sync();
    /// Gives the file both access and modification time `time` through
    /// the descriptor (futimens).  As by path, the file's owner may do so
    /// through a descriptor opened for reading only.
    Error set_time(int64_t time);
    /// Gives the file the access and modification times of `like` exactly
    /// (seconds and nanoseconds) through the descriptor: a file's own times
    /// put back on the file that was read, whatever its name leads to now.
    Error set_times(const FileStatus& like);
    Error status(FileStatus& status);
    /// The steps of take_metadata(), to tell which one failed.
    enum class Metadata { owner, attributes, permissions };
    /// Gives this file, made by the program, what the file model has of its
    /// own: its group, and its owner when the program runs as root; its
    /// extended attributes of the user namespace and its POSIX ACLs (an
    /// access ACL that this file took from its directory's default goes
    /// when model has none); last its permission bits (mode & 0777, never
    /// wider).  A file system that refuses any of them fails the call, and
    /// failed tells at which step.
    Error take_metadata(File& model, Metadata& failed);

    /// The outcome of copy_to.
    enum class Copy { done, read_failed, write_failed };
    /// Copies from this file's position to its end (count < 0) or exactly
    /// count bytes onto out, in constant memory.  read_failed also when the
    /// input ends before count bytes (last_error() is then no error).
    Copy copy_to(File& out, int64_t count);

    /// Closes the file (flushing buffered writes first).
    Error close();

private:
    void drop_buffer() {
        buffer_start_ = 0;
        buffer_length_ = 0;
        dirty_begin_ = dirty_end_ = 0;
    }
    void fail(int value);
    /// Writes count bytes at offset straight to the descriptor.
    size_t write_through(const unsigned char* data, size_t count, int64_t offset);
    /// Reads up to count bytes at the position straight into data, setting
    /// an indicator when none come; the position stays.
    size_t read_through(unsigned char* data, size_t count);
    /// flush() of a buffer that holds writes.
    bool flush_dirty();
    /// Fills the buffer from the position; false (an indicator set, the
    /// buffer dropped) when nothing comes.
    bool fill_buffer();
    /// copy_to's part done by the kernel, as far as it goes; left counts down.
    void copy_in_kernel(File& out, int64_t count, int64_t& left);

    int fd_ = -1;
    int64_t pos_ = 0;
    bool eof_ = false;
    bool error_ = false;
    Error last_error_{};
    /// The read buffer, made on the first read (its bytes need no clearing).
    std::unique_ptr<unsigned char[]> buffer_;
    int64_t buffer_start_ = 0;
    size_t buffer_length_ = 0;
    /// The span of the buffer written but not yet flushed (empty when equal).
    size_t dirty_begin_ = 0;
    size_t dirty_end_ = 0;
    bool write_failed_ = false;
    /// Where a short fill of the buffer found the end of the file (-1: not
    /// known); forgotten whenever this handle writes or cuts the file.
    int64_t known_end_ = -1;
    /// Cleared when the system has no in-kernel copy between these files.
    bool kernel_copy_ = true;
    bool locked_ = false;
    /// False while the kind of an opened file was left to the caller.
    bool kind_checked_ = true;

    friend class TempFile;
};

/// A file written under a temporary name beside its final one, so that the
/// final name never holds a partial file: created with no permission for
/// anyone else, filled, then commit() flushes it to disk and renames it into
/// place.  Removed on destruction unless committed.  The temporary name is
/// the final name's directory, then ".", the final base name and
/// ".XXXXXX.stamper-tmp": a name no operation takes for an archive or a
/// backup.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    /// Creates the temporary file for final_path.
    Error create(const std::string& final_path);
    /// Puts a second name of an existing file under a temporary name for
    /// final_path (a hard link), to be committed like a written file.
    Error create_link(const std::string& existing, const std::string& final_path);

    /// The file, locked while it is written, so that a run cleaning up
    /// after stopped runs leaves it alone.
    File& file() { return file_; }
    const std::string& path() const { return temp_; }
    const std::string& final_path() const { return final_; }

    /// The steps of commit(), to tell which one failed.
    enum class Step { write, rename };
    /// Flushes, syncs and closes the file, then renames it to its final name
    /// (replacing a file there) and syncs the directory.  On failure
    /// failed_step() tells whether writing the data out or the rename failed.
    Error commit();
    /// commit() to a name that no file may have yet: the name is taken only
    /// when it is free (else EEXIST and the file stays, to be committed to
    /// another name), so that two runs never both take it.
    Error commit_new(const std::string& final_path);
    Step failed_step() const { return failed_step_; }
    /// Removes the temporary file now (nothing when committed).
    void discard();

private:
    File file_;
    std::string temp_;
    std::string final_;
    bool linked_ = false;
    Step failed_step_ = Step::write;
};

/// The final name a temporary file's entry name stands for (the NAME of
/// ".NAME.XXXXXX.stamper-tmp"), or "" for an entry that is no temporary
/// file's.
std::string temp_file_target(const std::string& entry_name);

/// The entries of a directory whose names are temporary files' names.
Error list_temp_files(const char* directory, std::vector<std::string>& names);

/// Removes the temporary file at path when no running program is writing it
/// any more: while one is, it holds a lock on the file (a second name of the
/// archive `held`, whose lock the caller holds, is no longer anyone's).  A
/// FIFO, device or link is never opened or removed.  True when removed.
bool remove_if_abandoned(const std::string& path, const FileStatus& held);

// ------------------------------------------------------------- directories

/// One directory entry as the listing returns it.
struct DirectoryEntry {
    std::string name;
    bool is_directory = false;  ///< a directory, or a link to one
    bool is_symlink = false;
};

/// Reads every entry of the directory, in the system's order, "." and ".."
/// included when the system returns them.
Error list_directory(const char* path, std::vector<DirectoryEntry>& entries);

/// The kind of an entry of an open directory (a link is not followed).
enum class EntryKind { directory, regular, symlink, other };

/// One entry of an open directory's listing.
struct Entry {
    std::string name;
    EntryKind kind = EntryKind::other;
    uint64_t inode = 0;  ///< on the directory's device (a mount point aside)
};

/// When a directory listing began, by the clock that a file system dates a
/// file's status changes with (its ctime), for telling that a file has not
/// changed since: not its data, its times, nor any of its names (on the file
/// systems that date every such change: ext2/3/4, XFS, Btrfs, tmpfs, F2FS).
class ListingStamp {
public:
    /// True when the file, whose status was taken just now on a file system
    /// that dates changes (Directory::dates_changes()), has not changed
    /// since before the listing began: its ctime is older than the listing
    /// by more than the file system's resolution, and the clock has not been
    /// set since the listing.  False whenever that is not certain (a stamp
    /// that was never taken, a change just before the listing).
    bool predates(const FileStatus& status) const;

private:
    friend class Directory;
    int64_t started_ = 0;  ///< the coarse real-time clock, in nanoseconds
    int64_t offset_ = 0;   ///< the real-time clock less the monotonic one then
    bool taken_ = false;
};

/// An open directory (closed on destruction), for a walk that cannot be
/// redirected: each directory below the first is opened relative to its
/// parent's descriptor and never through a link, and the listing's kinds
/// spare a status query per entry.
class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;

    /// Opens the directory a path names, following links (a path the user
    /// named); the empty path is the root.
    Error open(const char* path);
    /// Opens the entry `name` of `parent`, which must be a directory itself:
    /// a link fails (ELOOP), and so does an entry that is no directory
    /// (ENOTDIR).
    Error open_entry(const Directory& parent, const std::string& name);
    bool is_open() const { return fd_ >= 0; }
    void close();

    /// The directory's own status (its device and inode say which it is).
    Error status(FileStatus& status) const;
    /// The status of an entry, the entry itself or (follow) what a link
    /// names.
    Error entry_status(const std::string& name, FileStatus& status, bool follow) const;
    /// Every entry, in the system's order, "." and ".." included when the
    /// system returns them.  Once per opened directory.  started, when
    /// given, is when the listing began.
    Error list(std::vector<Entry>& entries, ListingStamp* started = nullptr) const;
    /// True when the directory's file system dates every change of a file's
    /// status (see ListingStamp).
    bool dates_changes() const;

private:
    friend class DirectoryScope;
    int fd_ = -1;
};

struct At;

/// For the life of the object, on the thread that made it, the host's
/// calls on the entries of a directory go through the open directory: a
/// path that is the directory's path as given here, "/" and an entry name
/// (the way the walk and the files written beside an archive spell it) is
/// opened, queried, renamed, removed and timed relative to the directory's
/// descriptor (openat, fstatat, renameat, unlinkat, utimensat, linkat), and
/// an entry is then never reached through a link.  So the files of an
/// archive found in a walk stay in the directory the walk listed, even if
/// its path is made to lead elsewhere meanwhile.  Scopes nest; the
/// directory must outlive the scope.
class DirectoryScope {
public:
    DirectoryScope(const Directory& directory, const std::string& path);
    ~DirectoryScope();
    DirectoryScope(const DirectoryScope&) = delete;
    DirectoryScope& operator=(const DirectoryScope&) = delete;

private:
    friend At at(const char* path);
    int fd_;
    std::string prefix_;  ///< the path with a trailing '/'
    const DirectoryScope* previous_;
};

// ---------------------------------------------------------------- signals

/// Catches SIGINT, SIGTERM and SIGHUP (those not ignored at start): the
/// signal is noted, calls that wait return, and the program is expected to
/// finish or roll back the archive at hand, start no other, and then end by
/// end_by_signal().
void catch_ending_signals();
/// The ending signal caught, or 0 (on any thread).
int interrupted();
/// On the calling thread the ending signals are held back for good, so
/// that a thread that does not hold them (the program's first) takes them:
/// for the threads that work beside it.
void hold_ending_signals();
/// Ends the process by the signal, as its default action does.
[[noreturn]] void end_by_signal(int number);

/// Reads a whole text file from its start to its end with sequential reads,
/// so that a pipe, a FIFO or /dev/stdin serves as well as a file; path
/// nullptr reads standard input.  A directory is refused.  Used for the
/// lists the user names (indirect files, name lists), which are read
/// whole before any archive is touched.  opened tells whether a failure
/// came after the file was opened (a read error) or before.
Error read_text(const char* path, std::string& content, bool& opened);

// ---------------------------------------------------------------- console

/// True when standard input and standard output are both terminals.
bool interactive();

/// The number of lines of the terminal on standard output; 0 when it is
/// not known (not a terminal, or one that does not say).
int terminal_rows();

/// True when standard error is a terminal (the progress line is shown
/// there), and when standard output is one.
bool error_is_terminal();
bool output_is_terminal();

/// The number of columns of the terminal on standard error; 0 when it is
/// not known.
int error_terminal_columns();

/// One answer from standard input: from a terminal one key without waiting
/// for Enter (non-canonical mode, no echo, the terminal restored on every
/// way out, signals included); from anything else the first byte of a line,
/// the rest of the line read and dropped.  -1 at end of input.
int read_key();

// ------------------------------------------------------------------- time

/// Broken-down local time.
struct LocalTime {
    int year = 0;   ///< years since 1900
    int month = 0;  ///< 0 to 11
    int day = 1;    ///< 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// The local zone: the one tz names (a value of TZ), or the host's own zone
/// when there is none, read once when the object is made; afterwards every
/// answer comes from what was read (no further look at the zone file).
/// The zone of the object made last is the one in force.
class Zone {
public:
    explicit Zone(const std::optional<std::string>& tz);

    /// The offset in force at a calendar time.
    struct Offset {
        int32_t east = 0;     ///< seconds east of UTC
        bool summer = false;  ///< the zone calls it summer time
        bool operator==(const Offset&) const = default;
    };
    /// The offsets of each UTC day asked about are kept, per thread: the
    /// offset at its start, and where it changes within the day, the
    /// second of the change and the offset after it, so that a second
    /// question about a day costs a comparison.  (Two changes of a zone's
    /// offset lie more than a day apart.)
    Offset offset_at(int64_t time) const;

private:
    uint64_t generation_;  ///< which Zone object this is, for the kept days
};

/// The local time of a calendar time in the zone the run read.
LocalTime local_time(int64_t time);
int64_t now();
/// Milliseconds of a clock that never goes back (CLOCK_MONOTONIC), for how
/// long a run has taken; its zero is no particular time.
int64_t monotonic_milliseconds();

// ------------------------------------------------------ text and messages

/// True when the locale (LC_ALL, LC_CTYPE, LANG) names a Shift-JIS code set.
bool shift_jis_locale();

/// UTF-8 text as CP932 bytes (a character without a CP932 form becomes '?').
std::string to_cp932(std::string_view utf8);

/// Sets up message translation for the domain: the locale from the
/// environment, the catalogs in locale_directory, translations as UTF-8.
void init_messages(const char* domain, const std::string& locale_directory);
/// The translation of a message text, or the text itself.
const char* translate(const char* message);

/// The number of processors the program may run on (at least 1).
int processor_count();

/// The directory of the running executable, with a trailing '/', or empty.
std::string executable_directory();

/// The value of an environment variable; none when it is not set.  The
/// program's entry reads the variables it needs once and passes their
/// values down.
std::optional<std::string> environment_variable(const char* name);

/// Makes the standard streams safe to use, before anything else opens a
/// file: descriptors 0, 1 and 2 that are closed are opened on /dev/null (so
/// that no file the program opens becomes one of them), and SIGPIPE is
/// ignored (a closed pipe is a write error, EPIPE, of its own).  False when
/// a closed one could not be opened.
bool prepare_standard_streams();

/// Which standard stream.
enum class Stream { out, err };
/// Writes bytes to standard output or standard error; the error of a write
/// that failed (a full device, a closed pipe: EPIPE).
Error write(Stream stream, std::string_view bytes);
/// Flushes what write() has buffered for the stream; the error of the
/// write that failed.
Error flush(Stream stream);

/// Ends the process at once with the status (streams flushed).
[[noreturn]] void exit_process(int status);

}  // namespace host
