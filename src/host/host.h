// The host layer: the one place that touches the operating system.
//
// Everything above it reads like an MS-DOS program: paths are byte strings,
// times are 64-bit calendar seconds, failures leave an MS-DOS style error
// number behind (see error_number()).  Nothing outside src/host includes a
// POSIX header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ---------------------------------------------------------------- errors

/// The MS-DOS run-time library's number (0 to 35) for the last failure of a
/// host call; 0 when the system's value has no counterpart.
int error_number();

/// The standard library's own English text for the last failure.
const char* error_text();

/// Records "no error" (error_number() gives 0 afterwards).
void clear_error();

/// Maps a system error value onto the MS-DOS numbering.
int map_errno(int value);

// ------------------------------------------------------------ file status

/// The status of a directory entry, as a status query gives it.
struct FileStatus {
    bool is_directory = false;
    bool is_regular = false;
    int64_t mtime = 0;  ///< modification time, whole seconds since 1970
    int64_t size = 0;
};

/// Status query that follows links; false (error recorded) when it fails.
bool stat(const char* path, FileStatus& status);

/// True when a status query of the path succeeds (any kind of entry).
bool exists(const char* path);

bool remove(const char* path);
bool rename(const char* old_path, const char* new_path);

// ------------------------------------------------------------------ files

enum class Mode {
    read,            ///< existing file, reading
    read_write,      ///< existing file, reading and writing, not truncated
    write_truncate,  ///< created or truncated, writing
    write_existing,  ///< existing file, writing, not created nor truncated
};

/// An open file with stdio-like semantics (end-of-file and error
/// indicators, a position that may be sought past the end) over a small
/// read buffer.  Writes that fall inside the buffer (a header written back
/// where it was read) are kept there and written with one call by flush(),
/// as the span of the buffer from the first to the last byte written (the
/// bytes between are the file's own, as read); flush() also runs before the
/// buffer moves, before any other use of the descriptor and on close.  Closed on destruction; close() reports the
/// result where a caller needs it.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    /// Opens the path; a directory is refused as on MS-DOS.  False on
    /// failure, with the error recorded.
    bool open(const char* path, Mode mode);
    bool is_open() const { return fd_ >= 0; }

    /// Reads up to count bytes at the position; a short count sets the
    /// end-of-file indicator (at the end) or the error indicator.
    size_t read(void* data, size_t count);
    /// Writes count bytes at the position; returns how many were written
    /// (or taken into the buffer, to be written by flush()).
    size_t write(const void* data, size_t count);
    /// Writes what the buffer holds of earlier writes.  False when this or
    /// any earlier flush failed (the error recorded).
    bool flush();
    /// True once a buffered write could not be written.
    bool write_failed() const { return write_failed_; }
    /// Moves the position (whence 0 start, 1 current, 2 end) and clears the
    /// end-of-file indicator.  False when the result would be negative.
    bool seek(int64_t offset, int whence);
    int64_t tell() const { return pos_; }
    bool eof() const { return eof_; }
    bool error() const { return error_; }

    /// Cuts the file to length bytes.
    bool truncate(int64_t length);
    /// Sets access and modification time through the handle.
    bool set_time(int64_t time);
    bool status(FileStatus& status);

    /// Copies from this file's position to its end (count < 0) or exactly
    /// count bytes onto out, in constant memory.  Returns 0, or 1 when
    /// reading failed (or the input ended early) and 2 when writing failed.
    int copy_to(File& out, int64_t count);

    /// Closes the file: 0, or -1 with the error recorded.
    int close();

private:
    void drop_buffer() { buffer_start_ = 0; buffer_length_ = 0; dirty_begin_ = dirty_end_ = 0; }
    /// Writes count bytes at offset straight to the descriptor.
    size_t write_through(const unsigned char* data, size_t count, int64_t offset);

    int fd_ = -1;
    int64_t pos_ = 0;
    bool eof_ = false;
    bool error_ = false;
    std::vector<unsigned char> buffer_;
    int64_t buffer_start_ = 0;
    size_t buffer_length_ = 0;
    /// The span of the buffer written but not yet flushed (empty when equal).
    size_t dirty_begin_ = 0;
    size_t dirty_end_ = 0;
    bool write_failed_ = false;
    /// Where a short fill of the buffer found the end of the file (-1: not
    /// known); forgotten whenever this handle writes or cuts the file.
    int64_t known_end_ = -1;
};

// ------------------------------------------------------------- directories

/// One directory entry as the listing returns it.
struct DirectoryEntry {
    std::string name;
    bool is_directory = false;
};

/// Reads every entry of the directory, in the system's order, "." and ".."
/// included when the system returns them.  False (error recorded) when the
/// directory cannot be read.
bool list_directory(const char* path, std::vector<DirectoryEntry>& entries);

// ---------------------------------------------------------------- console

/// Reads one key without waiting for Enter: a terminal is put into
/// non-canonical mode without echo for the read and restored on every way
/// out, signals included; other input gives one byte.  -1 at end of input.
int read_key();

// ------------------------------------------------------------------- time

/// Broken-down local time.
struct LocalTime {
    int year = 0;    ///< years since 1900
    int month = 0;   ///< 0 to 11
    int day = 1;     ///< 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// Sets the zone from TZ, or JST-9 when TZ is not set.  Called once at start.
void init_time_zone();
LocalTime local_time(int64_t time);
/// Normalises the fields (daylight saving off) into a calendar time.
int64_t make_time(const LocalTime& local);
int64_t now();

// ------------------------------------------------------ text and messages

/// True when the locale names a Shift-JIS code set.
bool shift_jis_locale();

/// The message text in the output encoding: UTF-8 as given, or CP932 in a
/// Shift-JIS locale.  The result lives until the process ends.
const char* message_text(const char* utf8);

/// The directory of the running executable, with a trailing '/', or empty.
std::string executable_directory();

/// Ends the process at once with the status (streams flushed).
[[noreturn]] void exit_process(int status);

}  // namespace host

// Message output.  The format is a message text as quoted in the source
// (UTF-8); it is written in the output encoding, while the arguments filled
// into it are written as the bytes they are.

/// Standard output, flushed after the message.
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Standard output, buffered (the help text).
void out_buffered(const char* format, ...) __attribute__((format(printf, 1, 2)));
void flush_out();
/// Standard error.
void err(const char* format, ...) __attribute__((format(printf, 1, 2)));
