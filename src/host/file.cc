// Files over POSIX descriptors, with a small read buffer that also holds
// small writes until they are flushed together, and temporary files that
// are renamed into place when complete.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/internal.h"

namespace host {

namespace {
/// Big enough that a walk over small members reads the file in few calls.
constexpr size_t read_buffer_size = 1 << 16;
static_assert(read_buffer_size >= File::view_limit);
constexpr size_t copy_buffer_size = 1 << 18;
}  // namespace

namespace {
/// A read buffer that a file of this thread gave back, for the next file
/// to read: a run over many small archives makes one.
thread_local std::unique_ptr<unsigned char[]> spare_buffer;
}  // namespace

File::~File() {
    (void)close();
    if (buffer_ && !spare_buffer) spare_buffer = std::move(buffer_);
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = other.fd_;
        locked_ = other.locked_;
        pos_ = other.pos_;
        eof_ = other.eof_;
        error_ = other.error_;
        last_error_ = other.last_error_;
        buffer_ = std::move(other.buffer_);
        buffer_start_ = other.buffer_start_;
        buffer_length_ = other.buffer_length_;
        dirty_begin_ = other.dirty_begin_;
        dirty_end_ = other.dirty_end_;
        write_failed_ = other.write_failed_;
        known_end_ = other.known_end_;
        kernel_copy_ = other.kernel_copy_;
        kind_checked_ = other.kind_checked_;
        other.fd_ = -1;
        other.locked_ = false;
        other.dirty_begin_ = other.dirty_end_ = 0;
    }
    return *this;
}

void File::fail(int value) {
    error_ = true;
    last_error_ = Error(value);
}

namespace {

/// Set once the system refused to leave a file's access time alone (the
/// user owns none of the files so far).
std::atomic<bool> access_time_refused{false};

/// The open file's kind refused where it is no file to work on: a FIFO,
/// device or socket, and (refuse_directory) a directory.
Error refuse_special(int fd, bool refuse_directory) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Error(errno);
    if (refuse_directory && S_ISDIR(st.st_mode)) return Error(EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return error_special();
    return Error();
}

}  // namespace

Error File::open(const char* path, Mode mode, Kind kind) {
    if (fd_ >= 0) (void)close();
    // Without blocking: a FIFO opened for reading would wait for a writer.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::read: flags |= O_RDONLY; break;
        case Mode::read_write: flags |= O_RDWR; break;
        case Mode::write_truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::create_new: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // A directory is never opened as a file.  Opening one for writing fails
    // with EISDIR by itself; O_RDONLY succeeds on one, so a file opened for
    // reading is checked through its handle.
    // An entry of a walked directory is opened as it is, never through a
    // link that took its place, and never waits for a FIFO's other end.
    const At place = at(path);
    if (place.anchored) flags |= O_NOFOLLOW | O_NONBLOCK;
    // An archive is read without a change of its access time, where the
    // system lets the user (its owner, or a privileged one); once refused,
    // no longer asked for.
    const bool untouched = kind == Kind::left_to_caller &&
                           (mode == Mode::read || mode == Mode::read_write) &&
                           !access_time_refused.load(std::memory_order_relaxed);
    const mode_t permissions = mode == Mode::create_new ? 0600 : 0666;
    int fd = ::openat(place.dir, place.name, untouched ? flags | O_NOATIME : flags, permissions);
    if (fd < 0 && untouched && errno == EPERM) {
        access_time_refused.store(true, std::memory_order_relaxed);
        fd = ::openat(place.dir, place.name, flags, permissions);
    }
    if (fd < 0) return Error(errno);
    // A caller that takes the status under the lock checks the kind there;
    // lock() checks it before it would wait.
    kind_checked_ = kind == Kind::checked;
    if (kind_checked_) {
        if (const Error e = refuse_special(fd, mode == Mode::read)) {
            ::close(fd);
            return e;
        }
    }
    fd_ = fd;
    pos_ = 0;
    eof_ = error_ = write_failed_ = false;
    last_error_ = Error();
    known_end_ = -1;
    drop_buffer();
    return Error();
}

Error File::lock(int wait_seconds, const std::function<void()>& waiting) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int failed = errno;
        // A FIFO, device or socket is never waited for.
        if (!kind_checked_) {
            if (const Error e = refuse_special(fd_, false)) return e;
            kind_checked_ = true;
        }
        if (failed != EWOULDBLOCK) return Error(failed);
        if (waiting) waiting();
        // A holder may keep the lock for ever (any reader of the file can
        // take it): the wait is bounded, in steps short enough that an
        // ending signal is seen soon.
        struct timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (interrupted() != 0) return Error(EINTR);
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const int64_t waited_ms = (int64_t(now.tv_sec) - int64_t(start.tv_sec)) * 1000 +
                                      (now.tv_nsec - start.tv_nsec) / 1000000;
            if (waited_ms >= int64_t(wait_seconds) * 1000) return error_timed_out();
            const struct timespec step = {0, 50L * 1000 * 1000};
            ::nanosleep(&step, nullptr);
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) return Error(errno);
        }
    }
    locked_ = true;
    return Error();
}

size_t File::read(void* data, size_t count) {
    auto* out = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        if (pos_ >= buffer_start_ && pos_ < buffer_start_ + int64_t(buffer_length_)) {
            size_t offset = size_t(pos_ - buffer_start_);
            size_t n = std::min(count - done, buffer_length_ - offset);
            std::memcpy(out + done, buffer_.get() + offset, n);
            done += n;
            pos_ += int64_t(n);
            continue;
        }
        if (known_end_ >= 0 && pos_ >= known_end_) {
            eof_ = true;
            break;
        }
        if (!flush()) {
            error_ = true;
            break;
        }
        const size_t want = count - done;
        if (want < read_buffer_size) {
            if (!fill_buffer()) break;
            continue;
        }
        // Large reads go straight to the caller's memory.
        const size_t got = read_through(out + done, want);
        if (got == 0) break;
        done += got;
        pos_ += int64_t(got);
    }
    return done;
}

size_t File::read_through(unsigned char* data, size_t count) {
    for (;;) {
        const ssize_t got = ::pread(fd_, data, count, pos_);
        if (got > 0) return size_t(got);
        if (got == 0) {
            eof_ = true;
            return 0;
        }
        if (errno != EINTR) {
            fail(errno);
            return 0;
        }
    }
}

bool File::fill_buffer() {
    if (!buffer_)
        buffer_ = spare_buffer
                      ? std::move(spare_buffer)
                      : std::unique_ptr<unsigned char[]>(new unsigned char[read_buffer_size]);
    ssize_t got = 0;
    do {
        got = ::pread(fd_, buffer_.get(), read_buffer_size, pos_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            fail(errno);
        else
            eof_ = true;
        drop_buffer();
        return false;
    }
    buffer_start_ = pos_;
    buffer_length_ = size_t(got);
    if (buffer_length_ < read_buffer_size) known_end_ = pos_ + got;
    return true;
}

const unsigned char* File::view(int64_t offset, size_t count, size_t& available) {
    available = 0;
    eof_ = false;
    pos_ = offset;
    const int64_t buffer_end = buffer_start_ + int64_t(buffer_length_);
    const bool held = buffer_ && offset >= buffer_start_ &&
                      (offset + int64_t(count) <= buffer_end ||
                       (known_end_ == buffer_end && offset <= buffer_end));
    if (!held) {
        if (known_end_ >= 0 && offset >= known_end_) {
            eof_ = true;
            return nullptr;
        }
        if (!flush()) {
            error_ = true;
            return nullptr;
        }
        if (!fill_buffer()) return nullptr;
    }
    const size_t at = size_t(offset - buffer_start_);
    available = buffer_length_ - at;
    if (available < count) eof_ = true;
    pos_ = offset + int64_t(std::min(count, available));
    return buffer_.get() + at;
}

size_t File::write(const void* data, size_t count) {
    const auto* in = static_cast<const unsigned char*>(data);
    if (count > 0 && pos_ >= buffer_start_ &&
        pos_ + int64_t(count) <= buffer_start_ + int64_t(buffer_length_)) {
        size_t begin = size_t(pos_ - buffer_start_);
        std::memcpy(buffer_.get() + begin, in, count);
        size_t end = begin + count;
        if (dirty_begin_ == dirty_end_) {
            dirty_begin_ = begin;
            dirty_end_ = end;
        } else {
            dirty_begin_ = std::min(dirty_begin_, begin);
            dirty_end_ = std::max(dirty_end_, end);
        }
        pos_ += int64_t(count);
        return count;
    }
    if (!flush()) return 0;
    size_t done = write_through(in, count, pos_);
    // Keep the read buffer true to the file.
    int64_t end = pos_ + int64_t(done);
    int64_t buffer_end = buffer_start_ + int64_t(buffer_length_);
    if (done > 0 && pos_ < buffer_end && end > buffer_start_) {
        int64_t from = std::max(pos_, buffer_start_);
        int64_t to = std::min(end, buffer_end);
        std::memcpy(buffer_.get() + (from - buffer_start_), in + (from - pos_), size_t(to - from));
    }
    pos_ = end;
    return done;
}

bool File::flush_dirty() {
    size_t length = dirty_end_ - dirty_begin_;
    int64_t offset = buffer_start_ + int64_t(dirty_begin_);
    const unsigned char* bytes = buffer_.get() + dirty_begin_;
    dirty_begin_ = dirty_end_ = 0;
    if (write_through(bytes, length, offset) < length) write_failed_ = true;
    return !write_failed_;
}

void File::discard_writes() {
    drop_buffer();
    known_end_ = -1;
    eof_ = error_ = write_failed_ = false;
    last_error_ = Error();
}

size_t File::write_through(const unsigned char* in, size_t count, int64_t offset) {
    known_end_ = -1;
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(fd_, in + done, count - done, offset + int64_t(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            break;
        }
        if (put == 0) {
            fail(ENOSPC);
            break;
        }
        done += size_t(put);
    }
    return done;
}

Error File::seek(int64_t offset, Whence whence) {
    int64_t base = 0;
    if (whence == Whence::current) {
        base = pos_;
    } else if (whence == Whence::end) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return Error(errno);
        base = st.st_size;
    }
    int64_t target = base + offset;
    if (target < 0) return Error(EINVAL);
    pos_ = target;
    eof_ = false;
    return Error();
}

Error File::truncate(int64_t length) {
    if (!flush()) return last_error_;
    known_end_ = -1;
    if (::ftruncate(fd_, length) != 0) return Error(errno);
    drop_buffer();
    return Error();
}

Error File::sync() {
    if (!flush()) return last_error_;
    if (::fsync(fd_) != 0) return Error(errno);
    return Error();
}

Error File::set_time(int64_t time) {
    if (!flush()) return last_error_;
    struct timespec times[2];
    times[0].tv_sec = time_t(time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::futimens(fd_, times) == 0 ? Error() : Error(errno);
}

Error File::set_times(const FileStatus& like) {
    if (!flush()) return last_error_;
    struct timespec times[2];
    times[0].tv_sec = time_t(like.atime);
    times[0].tv_nsec = long(like.atime_nsec);
    times[1].tv_sec = time_t(like.mtime);
    times[1].tv_nsec = long(like.mtime_nsec);
    return ::futimens(fd_, times) == 0 ? Error() : Error(errno);
}

Error File::status(FileStatus& status) {
    if (!flush()) return last_error_;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Error(errno);
    fill_status(status, &st);
    return Error();
}

namespace {

/// The extended attributes a file made from another takes over: the user's
/// own and the POSIX ACLs.
constexpr char access_acl[] = "system.posix_acl_access";
bool carried_attribute(const std::string& name) {
    return name.compare(0, 5, "user.") == 0 || name == access_acl ||
           name == "system.posix_acl_default";
}

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

/// The names of a file's extended attributes; none where the file system
/// has none.
Error attribute_names(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return unsupported(errno) ? Error() : Error(errno);
        if (size == 0) return Error();
        list.resize(size_t(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(size_t(got));
            break;
        }
        if (errno != ERANGE) return Error(errno);  // grown meanwhile: again
    }
    for (size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return Error();
}

/// One attribute's value; gone is set when it went meanwhile.
Error attribute_value(int fd, const std::string& name, std::vector<char>& value, bool& gone) {
    gone = false;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            gone = errno == ENODATA;
            return gone ? Error() : Error(errno);
        }
        value.resize(size_t(size));
        if (size == 0) return Error();
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(size_t(got));
            return Error();
        }
        if (errno != ERANGE) return Error(errno);
    }
}

/// Gives to the attributes of from that a copy carries.
Error copy_attributes(int from, int to) {
    std::vector<std::string> names;
    if (Error e = attribute_names(from, names)) return e;
    bool acl = false;
    std::vector<char> value;
    for (const std::string& name : names) {
        if (!carried_attribute(name)) continue;
        bool gone = false;
        if (Error e = attribute_value(from, name, value, gone)) return e;
        if (gone) continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return Error(errno);
        acl = acl || name == access_acl;
    }
    // An ACL the new file has from its directory's default would grant
    // more than the model does.
    if (!acl && ::fremovexattr(to, access_acl) != 0 && errno != ENODATA && !unsupported(errno))
        return Error(errno);
    return Error();
}

}  // namespace

Error File::take_metadata(File& model, Metadata& failed) {
    failed = Metadata::owner;
    struct stat like, own;
    if (::fstat(model.fd_, &like) != 0 || ::fstat(fd_, &own) != 0) return Error(errno);
    // Root gives the owner too; anyone else the group (which a directory
    // with the set-group-ID bit would otherwise have decided).
    if (::geteuid() == 0) {
        if ((own.st_uid != like.st_uid || own.st_gid != like.st_gid) &&
            ::fchown(fd_, like.st_uid, like.st_gid) != 0)
            return Error(errno);
    } else if (own.st_gid != like.st_gid && ::fchown(fd_, uid_t(-1), like.st_gid) != 0) {
        return Error(errno);
    }
    failed = Metadata::attributes;
    if (Error e = copy_attributes(model.fd_, fd_)) return e;
    failed = Metadata::permissions;
    if (::fchmod(fd_, like.st_mode & 0777) != 0) return Error(errno);
    return Error();
}

File::Copy File::copy_to(File& out, int64_t count) {
    if (!flush()) return Copy::read_failed;
    if (!out.flush()) return Copy::write_failed;
    int64_t left = count;
    // The kernel copies while it can.  Whatever it cannot do (the end of
    // the input, any failure) is left to the block loop below, which reads
    // and writes the rest itself and so finds and records the failure of
    // the side that failed, exactly as without the in-kernel copy.  Between
    // offsets that lie differently within a page (a copy that drops a Mac
    // header or an extraction program) the kernel is slower than the loop.
    if (kernel_copy_ && (pos_ - out.pos_) % 4096 == 0) copy_in_kernel(out, count, left);
    if (count >= 0 && left <= 0) return Copy::done;
    std::unique_ptr<unsigned char[]> block(new unsigned char[copy_buffer_size]);
    while (count < 0 || left > 0) {
        // A long copy stops at an ending signal; its file is thrown away.
        if (interrupted() != 0) {
            fail(EINTR);
            return Copy::read_failed;
        }
        size_t want = copy_buffer_size;
        if (count >= 0 && left < int64_t(want)) want = size_t(left);
        size_t got = read(block.get(), want);
        if (got > 0 && out.write(block.get(), got) < got) return Copy::write_failed;
        left -= int64_t(got);
        if (got < want) {
            if (count < 0 && eof_) return Copy::done;
            if (!error_) last_error_ = Error();
            return Copy::read_failed;
        }
    }
    return Copy::done;
}

void File::copy_in_kernel(File& out, int64_t count, int64_t& left) {
    while ((count < 0 || left > 0) && interrupted() == 0) {
        size_t want = size_t(1) << 30;
        if (count >= 0 && left < int64_t(want)) want = size_t(left);
        loff_t from = pos_, to = out.pos_;
        ssize_t done = ::copy_file_range(fd_, &from, out.fd_, &to, want, 0);
        if (done <= 0) {
            if (done < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP))
                kernel_copy_ = false;
            return;
        }
        out.known_end_ = -1;
        // The output's read buffer may hold bytes that are now old.
        if (out.buffer_length_ > 0 && out.pos_ < out.buffer_start_ + int64_t(out.buffer_length_) &&
            out.pos_ + done > out.buffer_start_)
            out.drop_buffer();
        pos_ += done;
        out.pos_ += done;
        left -= done;
    }
}

Error File::close() {
    if (fd_ < 0) return Error();
    bool flushed = flush();
    Error flush_error = last_error_;
    int fd = fd_;
    fd_ = -1;
    drop_buffer();
    const bool locked = locked_;
    locked_ = false;
    if (::close(fd) != 0) {
        const Error e(errno);
        // The lock must not outlive the file, should the descriptor have
        // stayed open after all.
        if (locked) ::flock(fd, LOCK_UN);
        return e;
    }
    return flushed ? Error() : flush_error;
}

// ------------------------------------------------------------- temporaries

namespace {

/// The directory part of a path, with its trailing '/', or "" for none.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// Creates a new file for a name ending in "XXXXXX.stamper-tmp", the X's
/// replaced by a free unique part (as mkostemps, relative to the thread's
/// directory scope); its descriptor, or -1 with errno set.
int make_temp(std::string& name) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ (uint64_t(::getpid()) << 32)};
    const size_t x = name.size() - std::strlen(".stamper-tmp") - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint64_t bits = random();
        for (size_t i = 0; i < 6; ++i, bits >>= 6) name[x + i] = letters[bits % 62];
        const At place = at(name.c_str());
        const int fd = ::openat(place.dir, place.name,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string temp_template(const std::string& final_path) {
    const std::string directory = directory_of(final_path);
    // A long base name is shortened so that the temporary name still fits
    // the file system's limit for one name.
    std::string base = final_path.substr(directory.size()).substr(0, 200);
    return directory + "." + base + ".XXXXXX.stamper-tmp";
}

}  // namespace

TempFile::~TempFile() { discard(); }

Error TempFile::create(const std::string& final_path) {
    discard();
    std::string name = temp_template(final_path);
    int fd = make_temp(name);
    if (fd < 0) return Error(errno);
    // Locked from the start and for as long as it lives: the lock tells a
    // run that removes what stopped runs left behind that this one is alive.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const Error e(errno);
        ::close(fd);
        (void)host::remove(name.c_str());
        return e;
    }
    (void)file_.close();
    file_.fd_ = fd;
    file_.locked_ = true;
    file_.pos_ = 0;
    file_.eof_ = file_.error_ = file_.write_failed_ = false;
    file_.last_error_ = Error();
    file_.known_end_ = -1;
    file_.drop_buffer();
    temp_ = name;
    final_ = final_path;
    linked_ = false;
    return Error();
}

Error TempFile::create_link(const std::string& existing, const std::string& final_path) {
    discard();
    // The link is made under a free name directly: a placeholder made first
    // would be left behind if it could not be replaced.
    const std::string pattern = temp_template(final_path);
    const size_t x = pattern.find("XXXXXX");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%06u",
                      unsigned(::getpid() + attempt * 7919u) % 1000000u);
        std::string name = pattern;
        name.replace(x, 6, unique);
        const At from = at(existing.c_str());
        const At to = at(name.c_str());
        if (::linkat(from.dir, from.name, to.dir, to.name, 0) == 0) {
            temp_ = name;
            final_ = final_path;
            linked_ = true;
            return Error();
        }
        if (errno != EEXIST) return Error(errno);
    }
    return Error(EEXIST);
}

Error TempFile::commit_new(const std::string& final_path) {
    failed_step_ = Step::write;
    if (!linked_ && file_.is_open()) {
        if (Error e = file_.sync()) return e;
    }
    failed_step_ = Step::rename;
    // One step that never replaces a file; where the file system cannot,
    // a second name made exclusively, then the temporary name removed.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return Error(errno);
        if (::link(temp_.c_str(), final_path.c_str()) != 0) return Error(errno);
        if (::unlink(temp_.c_str()) != 0) {
            const Error e(errno);
            ::unlink(final_path.c_str());
            return e;
        }
    }
    final_ = final_path;
    temp_.clear();
    (void)file_.close();
    std::string directory = directory_of(final_);
    sync_directory(directory.empty() ? std::string(".") : directory);
    return Error();
}

Error TempFile::commit() {
    failed_step_ = Step::write;
    if (!linked_ && file_.is_open()) {
        if (Error e = file_.sync()) return e;
    }
    // Renamed while still open, and so locked: until it has its final name
    // it is a temporary file that a live run writes.
    failed_step_ = Step::rename;
    if (Error e = host::rename(temp_.c_str(), final_.c_str())) return e;
    // A rename between two names of one file does nothing and succeeds:
    // the final name is that file already, and the second name goes.
    FileStatus moved, placed;
    if (linked_ && !host::lstat(temp_.c_str(), moved) && !host::lstat(final_.c_str(), placed) &&
        moved.same_file(placed))
        (void)host::remove(temp_.c_str());
    temp_.clear();
    (void)file_.close();
    std::string directory = directory_of(final_);
    sync_directory(directory.empty() ? std::string(".") : directory);
    return Error();
}

std::string temp_file_target(const std::string& entry_name) {
    static constexpr char suffix[] = ".stamper-tmp";
    const size_t n = sizeof suffix - 1;
    // "." NAME "." XXXXXX suffix, NAME not empty.
    if (entry_name.size() < 1 + 1 + 1 + 6 + n || entry_name[0] != '.' ||
        entry_name.compare(entry_name.size() - n, n, suffix) != 0)
        return std::string();
    const size_t dot = entry_name.size() - n - 7;
    if (entry_name[dot] != '.') return std::string();
    return entry_name.substr(1, dot - 1);
}

Error list_temp_files(const char* directory, std::vector<std::string>& names) {
    names.clear();
    std::vector<DirectoryEntry> entries;
    if (Error e = list_directory(directory, entries)) return e;
    for (DirectoryEntry& entry : entries)
        if (!entry.is_directory && !temp_file_target(entry.name).empty())
            names.push_back(std::move(entry.name));
    return Error();
}

bool remove_if_abandoned(const std::string& path, const FileStatus& held) {
    const At place = at(path.c_str());
    const int fd = ::openat(place.dir, place.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (abandoned) {
        const bool archive = uint64_t(st.st_dev) == held.device &&
                             uint64_t(st.st_ino) == held.inode;
        abandoned = archive || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    struct stat now;
    // Only the file that was looked at goes.
    abandoned = abandoned && ::fstatat(place.dir, place.name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    if (abandoned) abandoned = ::unlinkat(place.dir, place.name, 0) == 0;
    ::close(fd);
    if (abandoned) sync_directory_of(path);
    return abandoned;
}

void TempFile::discard() {
    if (file_.is_open()) (void)file_.close();
    if (!temp_.empty()) {
        (void)host::remove(temp_.c_str());
        temp_.clear();
    }
}

Error read_text(const char* path, std::string& content, bool& opened) {
    content.clear();
    opened = false;
    /// The descriptor of a named file, closed on every way out.
    struct Descriptor {
        int fd = STDIN_FILENO;
        bool owned = false;
        ~Descriptor() {
            if (owned) ::close(fd);
        }
    } input;
    if (path != nullptr) {
        input.fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (input.fd < 0) return Error(errno);
        input.owned = true;
    }
    struct stat st;
    if (::fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode)) return Error(EISDIR);
    opened = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(input.fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, size_t(n));
            continue;
        }
        if (n == 0) return Error();
        if (errno != EINTR) return Error(errno);
    }
}

}  // namespace host
