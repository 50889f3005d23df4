// Files over POSIX descriptors, with a small read buffer that also holds
// small writes until they are flushed together.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/host.h"
#include "host/internal.h"

namespace host {

namespace {
constexpr size_t read_buffer_size = 8192;
constexpr size_t copy_buffer_size = 1 << 18;
}  // namespace

File::~File() {
    if (fd_ >= 0) {
        flush();
        ::close(fd_);
    }
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            flush();
            ::close(fd_);
        }
        fd_ = other.fd_;
        pos_ = other.pos_;
        eof_ = other.eof_;
        error_ = other.error_;
        buffer_ = std::move(other.buffer_);
        buffer_start_ = other.buffer_start_;
        buffer_length_ = other.buffer_length_;
        dirty_begin_ = other.dirty_begin_;
        dirty_end_ = other.dirty_end_;
        write_failed_ = other.write_failed_;
        known_end_ = other.known_end_;
        other.fd_ = -1;
        other.dirty_begin_ = other.dirty_end_ = 0;
    }
    return *this;
}

bool File::open(const char* path, Mode mode) {
    if (fd_ >= 0) close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::read: flags |= O_RDONLY; break;
        case Mode::read_write: flags |= O_RDWR; break;
        case Mode::write_truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::write_existing: flags |= O_WRONLY; break;
    }
    // A directory is never opened as a file.  Opening one for writing fails
    // with EISDIR by itself; O_RDONLY succeeds on one, so a file opened for
    // reading is checked through its handle.
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        record_error(errno);
        return false;
    }
    struct stat st;
    if (mode == Mode::read && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        record_error(EISDIR);
        return false;
    }
    fd_ = fd;
    pos_ = 0;
    eof_ = error_ = write_failed_ = false;
    known_end_ = -1;
    drop_buffer();
    return true;
}

size_t File::read(void* data, size_t count) {
    auto* out = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        if (pos_ >= buffer_start_ && pos_ < buffer_start_ + int64_t(buffer_length_)) {
            size_t offset = size_t(pos_ - buffer_start_);
            size_t n = std::min(count - done, buffer_length_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, n);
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
        size_t want = count - done;
        if (want >= read_buffer_size) {
            // Large reads go straight to the caller's memory.
            ssize_t got = ::pread(fd_, out + done, want, pos_);
            if (got < 0) {
                if (errno == EINTR) continue;
                record_error(errno);
                error_ = true;
                break;
            }
            if (got == 0) {
                eof_ = true;
                break;
            }
            done += size_t(got);
            pos_ += got;
            continue;
        }
        if (buffer_.empty()) buffer_.resize(read_buffer_size);
        ssize_t got = ::pread(fd_, buffer_.data(), read_buffer_size, pos_);
        if (got < 0) {
            if (errno == EINTR) continue;
            record_error(errno);
            error_ = true;
            drop_buffer();
            break;
        }
        if (got == 0) {
            eof_ = true;
            drop_buffer();
            break;
        }
        buffer_start_ = pos_;
        buffer_length_ = size_t(got);
        if (buffer_length_ < read_buffer_size) known_end_ = pos_ + got;
    }
    return done;
}

size_t File::write(const void* data, size_t count) {
    const auto* in = static_cast<const unsigned char*>(data);
    if (count > 0 && pos_ >= buffer_start_ &&
        pos_ + int64_t(count) <= buffer_start_ + int64_t(buffer_length_)) {
        size_t begin = size_t(pos_ - buffer_start_);
        std::memcpy(buffer_.data() + begin, in, count);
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
        std::memcpy(buffer_.data() + (from - buffer_start_), in + (from - pos_), size_t(to - from));
    }
    pos_ = end;
    return done;
}

bool File::flush() {
    if (dirty_begin_ == dirty_end_) return !write_failed_;
    size_t length = dirty_end_ - dirty_begin_;
    int64_t offset = buffer_start_ + int64_t(dirty_begin_);
    const unsigned char* bytes = buffer_.data() + dirty_begin_;
    dirty_begin_ = dirty_end_ = 0;
    if (write_through(bytes, length, offset) < length) {
        write_failed_ = true;
        error_ = true;
    }
    return !write_failed_;
}

size_t File::write_through(const unsigned char* in, size_t count, int64_t offset) {
    known_end_ = -1;
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(fd_, in + done, count - done, offset + int64_t(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            record_error(errno);
            error_ = true;
            break;
        }
        if (put == 0) {
            record_error(ENOSPC);
            error_ = true;
            break;
        }
        done += size_t(put);
    }
    return done;
}

bool File::seek(int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == 1) {
        base = pos_;
    } else if (whence == 2) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) {
            record_error(errno);
            return false;
        }
        base = st.st_size;
    }
    int64_t target = base + offset;
    if (target < 0) {
        record_error(EINVAL);
        return false;
    }
    pos_ = target;
    eof_ = false;
    return true;
}

bool File::truncate(int64_t length) {
    if (!flush()) return false;
    known_end_ = -1;
    if (::ftruncate(fd_, length) != 0) {
        record_error(errno);
        return false;
    }
    drop_buffer();
    return true;
}

bool File::set_time(int64_t time) {
    if (!flush()) return false;
    struct timespec times[2];
    times[0].tv_sec = time_t(time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::futimens(fd_, times) != 0) {
        record_error(errno);
        return false;
    }
    return true;
}

bool File::status(FileStatus& status) {
    if (!flush()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        record_error(errno);
        return false;
    }
    fill_status(status, &st);
    return true;
}

namespace {
/// Cleared when the system has no in-kernel copy between these files.
bool kernel_copy_works = true;
}  // namespace

int File::copy_to(File& out, int64_t count) {
    if (!flush()) return 1;
    if (!out.flush()) return 2;
    int64_t left = count;
    // The kernel copies while it can.  Whatever it cannot do (the end of
    // the input, any failure) is left to the block loop below, which reads
    // and writes the rest itself and so finds and records the failure of
    // the side that failed, exactly as without the in-kernel copy.  Between
    // offsets that lie differently within a page (a copy that drops a Mac
    // header or an extraction program) the kernel is slower than the loop.
    const bool same_page_offset = (pos_ - out.pos_) % 4096 == 0;
    while (kernel_copy_works && same_page_offset && (count < 0 || left > 0)) {
        size_t want = size_t(1) << 30;
        if (count >= 0 && left < int64_t(want)) want = size_t(left);
        loff_t from = pos_, to = out.pos_;
        ssize_t done = ::copy_file_range(fd_, &from, out.fd_, &to, want, 0);
        if (done <= 0) {
            if (done < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP))
                kernel_copy_works = false;
            break;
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
    if (count >= 0 && left <= 0) return 0;
    std::vector<unsigned char> block(copy_buffer_size);
    while (count < 0 || left > 0) {
        size_t want = block.size();
        if (count >= 0 && left < int64_t(want)) want = size_t(left);
        size_t got = read(block.data(), want);
        if (got > 0 && out.write(block.data(), got) < got) return 2;
        left -= int64_t(got);
        if (got < want) {
            if (count < 0 && eof_) return 0;
            if (!error_) record_error(0);
            return 1;
        }
    }
    return 0;
}

int File::close() {
    if (fd_ < 0) return 0;
    bool flushed = flush();
    int fd = fd_;
    fd_ = -1;
    drop_buffer();
    if (::close(fd) != 0) {
        record_error(errno);
        return -1;
    }
    return flushed ? 0 : -1;
}

}  // namespace host
