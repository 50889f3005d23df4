// Open directories and the paths inside them: a directory walk that opens
// each directory relative to its parent, and the calls on the paths of its
// entries made relative to the open directory, so that a directory swapped
// for a link while it is walked is never followed.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/internal.h"

namespace host {

namespace {

/// The directory whose entries this thread's calls reach through its
/// descriptor.
thread_local const DirectoryScope* current_scope = nullptr;

EntryKind kind_of(unsigned char type) {
    switch (type) {
        case DT_DIR: return EntryKind::directory;
        case DT_REG: return EntryKind::regular;
        case DT_LNK: return EntryKind::symlink;
        default: return EntryKind::other;
    }
}

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISREG(mode)) return EntryKind::regular;
    if (S_ISLNK(mode)) return EntryKind::symlink;
    return EntryKind::other;
}

constexpr int64_t nanoseconds_per_second = 1000000000;

int64_t nanoseconds_of(const struct timespec& t) {
    return int64_t(t.tv_sec) * nanoseconds_per_second + int64_t(t.tv_nsec);
}

/// The coarse real-time clock (the one file systems date changes with) and
/// its distance from the monotonic clock, both read within one tick, so
/// that the distance changes only when the clock is set.  False when the
/// clocks cannot be read.
bool read_clocks(int64_t& real, int64_t& offset) {
    for (int round = 0; round < 100; ++round) {
        struct timespec before;
        struct timespec now;
        struct timespec after;
        if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &before) != 0 ||
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 ||
            ::clock_gettime(CLOCK_MONOTONIC_COARSE, &after) != 0)
            return false;
        if (before.tv_sec == after.tv_sec && before.tv_nsec == after.tv_nsec) {
            real = nanoseconds_of(now);
            offset = real - nanoseconds_of(after);
            return true;
        }
    }
    return false;
}

constexpr size_t listing_buffer_size = 32768;

/// The buffer of one listing, taken from those this thread's listings gave
/// back (a walk lists many directories, one at a time).
class ListingBuffer {
public:
    ListingBuffer() : buffer_(std::move(spare())) {
        if (!buffer_) buffer_.reset(new char[listing_buffer_size]);
    }
    ~ListingBuffer() {
        if (!spare()) spare() = std::move(buffer_);
    }
    ListingBuffer(const ListingBuffer&) = delete;
    ListingBuffer& operator=(const ListingBuffer&) = delete;
    char* get() const { return buffer_.get(); }

private:
    static std::unique_ptr<char[]>& spare() {
        thread_local std::unique_ptr<char[]> kept;
        return kept;
    }
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

// ----------------------------------------------------------- listing times

bool ListingStamp::predates(const FileStatus& status) const {
    if (!taken_) return false;
    int64_t now = 0;
    int64_t offset = 0;
    // A clock set since the listing could date a later change before it.
    if (!read_clocks(now, offset) || offset != offset_) return false;
    // A change is dated by the coarse clock (or a finer one, never behind
    // it), truncated to the file system's resolution: whole seconds where
    // the times carry no nanoseconds, else at most 10 ms on the file
    // systems that date changes.
    const int64_t second = started_ / nanoseconds_per_second;
    if (status.ctime_nsec == 0) return status.ctime < second;
    if (status.ctime < second - 1) return true;
    if (status.ctime > second) return false;
    // Counted from the second before the listing's (no overflow).
    const int64_t base = second - 1;
    constexpr int64_t resolution = 10000000;  // 10 ms
    return (status.ctime - base) * nanoseconds_per_second + status.ctime_nsec + resolution <=
           started_ - base * nanoseconds_per_second;
}

// ------------------------------------------------------------- directories

Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Directory::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Error Directory::open(const char* path) {
    close();
    const int fd = ::open(path[0] == '\0' ? "/" : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error(errno);
    fd_ = fd;
    return Error();
}

Error Directory::open_entry(const Directory& parent, const std::string& name) {
    close();
    const int fd = ::openat(parent.fd_, name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error(errno);
    fd_ = fd;
    return Error();
}

Error Directory::status(FileStatus& status) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Error(errno);
    fill_status(status, &st);
    return Error();
}

Error Directory::entry_status(const std::string& name, FileStatus& status, bool follow) const {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return Error(errno);
    fill_status(status, &st);
    return Error();
}

bool Directory::dates_changes() const {
    struct statfs fs;
    if (::fstatfs(fd_, &fs) != 0) return false;
    // Those that set a file's ctime on every write, time change, link,
    // unlink and rename of it, by the system's clock.
    switch (fs.f_type) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC: return true;
        default: return false;
    }
}

Error Directory::list(std::vector<Entry>& entries, ListingStamp* started) const {
    entries.clear();
    if (started != nullptr) started->taken_ = read_clocks(started->started_, started->offset_);
    ListingBuffer buffer;
    for (;;) {
        const ssize_t got = ::getdents64(fd_, buffer.get(), listing_buffer_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error(errno);
        }
        if (got == 0) return Error();
        // Room for the records at once (one takes 24 bytes at least),
        // growing as push_back would.
        const size_t most = size_t(got) / 24;
        if (entries.capacity() - entries.size() < most)
            entries.reserve(std::max(entries.size() + most, 2 * entries.capacity()));
        for (ssize_t at = 0; at < got;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            at += record->d_reclen;
            Entry& entry = entries.emplace_back();
            entry.name = record->d_name;
            entry.inode = uint64_t(record->d_ino);
            entry.kind = kind_of(record->d_type);
            if (record->d_type == DT_UNKNOWN) {
                // The file system does not tell the kind in its listing.
                struct stat st;
                if (::fstatat(fd_, record->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    entry.kind = kind_of_mode(st.st_mode);
                    entry.inode = uint64_t(st.st_ino);
                }
            }
        }
    }
}

// ------------------------------------------------------------------ scopes

DirectoryScope::DirectoryScope(const Directory& directory, const std::string& path)
    : fd_(directory.fd_), prefix_(path), previous_(current_scope) {
    if (prefix_.empty() || prefix_.back() != '/') prefix_ += '/';
    current_scope = this;
}

DirectoryScope::~DirectoryScope() { current_scope = previous_; }

At at(const char* path) {
    const DirectoryScope* scope = current_scope;
    if (scope == nullptr) return {AT_FDCWD, path, false};
    // The prefix ends in its '/'; the path is compared up to it, then the
    // byte at its place tells the directory itself, an entry or another path.
    const std::string& prefix = scope->prefix_;
    const size_t stem = prefix.size() - 1;
    if (std::strncmp(path, prefix.data(), stem) != 0) return {AT_FDCWD, path, false};
    if (path[stem] == '\0') return {scope->fd_, ".", true};
    if (path[stem] != '/') return {AT_FDCWD, path, false};
    const char* name = path + stem + 1;
    if (name[0] == '\0') return {scope->fd_, ".", true};
    // An entry of the directory; a deeper path is the caller's own.
    if (std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0)
        return {scope->fd_, name, true};
    return {AT_FDCWD, path, false};
}

}  // namespace host
