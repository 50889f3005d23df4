// The program's voice: every message goes through a Reporter, which owns
// the program name, the verbosity and the output encoding.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host/host.h"
#include "report/status.h"

/// Marks a message text kept in a table, so that the translation tool
/// finds it where it is not the literal format of a reporter call.
#define N_(text) text

namespace report {

class Progress;

/// A message is written when the verbosity is above its level.
enum class Level : int {
    errors = 0,    ///< failures
    changes = 1,   ///< what was changed
    findings = 2,  ///< reasons for ignoring a file, findings such as a Mac header
    traces = 3,    ///< files opened and closed, the time-stamp listing
};

/// Where messages go: the standard streams, or a test's buffers.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(host::Stream stream, std::string_view bytes) = 0;
    virtual void flush(host::Stream stream) = 0;
    /// The error that ended writing to the stream (a full device, a closed
    /// pipe), or none.
    virtual host::Error failure(host::Stream stream) const = 0;
};

/// The process's standard output and standard error.  Once a write or
/// flush of a stream fails, the stream takes nothing more and keeps the
/// error.
class StandardStreams final : public Sink {
public:
    void write(host::Stream stream, std::string_view bytes) override;
    void flush(host::Stream stream) override;
    host::Error failure(host::Stream stream) const override { return failure_[index(stream)]; }

private:
    static int index(host::Stream stream) { return stream == host::Stream::out ? 0 : 1; }
    host::Error failure_[2];
};

class Recording;

/// A request of the command line or the argument expansion to end the run
/// with a status (its messages are written already).
struct ExitRequest {
    int status;
};

/// Writes the program's messages.  A format is a message text as it stands
/// in the source (UTF-8); it is translated, put into the output encoding
/// (CP932 in a Shift-JIS locale) and then filled, so that the arguments
/// (paths, names, letters) are written as the bytes they are.
class Reporter {
public:
    Reporter(std::string program_name, int verbosity, bool cp932, Sink& sink);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    /// The invocation name, the first "%s" of nearly every message.
    const char* program() const { return program_name_.c_str(); }
    int verbosity() const { return verbosity_; }
    /// Message texts are written as CP932 (a Shift-JIS locale).
    bool cp932() const { return cp932_; }
    bool shows(Level level) const { return verbosity_ > int(level); }

    /// Standard output, flushed after the message, when shows(level).
    void out(Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// Standard error, when shows(level).
    void err(Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// Messages without a threshold (usage, questions, help).
    void out_always(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void err_always(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// A reason for ignoring the path at hand.  For a path the user named it
    /// is said on standard error whenever errors are (so that a script sees
    /// why a named path was passed over); for one a directory walk found, on
    /// standard output when shows(level).
    void ignored(Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// Whether the path at hand is one the user named (the default) or one
    /// a walk found.
    void set_named(bool named) { named_ = named; }
    bool named() const { return named_; }
    /// Standard output without a flush (the help pages).
    void out_buffered(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void flush_out();

    /// True once writing to standard output or standard error failed: the
    /// run has failed, and it starts no further archive.  A failure of
    /// standard output is said on standard error.
    bool output_failed() const;

    /// The system error report on standard error: "NAME: " when the name
    /// is not empty, then the text of the error and a line end.
    void error_text(const char* name, host::Error error);
    /// A failed call, when shows(level): the call's text (such as
    /// "%s: fopen(): ", filled with the program name), then error_text for
    /// the file.
    void call_failed(Level level, const char* call_format, const char* name, host::Error error);

    /// The progress line on the terminal, taken away before each message
    /// that would meet it (none: nullptr).  Progress attaches itself.
    void set_progress(Progress* progress) { progress_ = progress; }

    /// Notes that the path at hand was changed (a file written, renamed or
    /// given a time), for the run's summary.
    void note_change() { changed_ = true; }
    /// Whether a change was noted since the last call.
    bool take_change() { return std::exchange(changed_, false); }

    /// The text of an error: the MS-DOS texts for the errors they name, the
    /// system's own text for the others.
    std::string text_of(host::Error error);
    /// A message text translated and in the output encoding.
    const std::string& text(const char* message);

    /// Writes what a Recording kept to this reporter's sink, write for write
    /// and flush for flush, with the check of standard output that a
    /// message written here would have had.
    void replay(const Recording& recording);

private:
    void emit(host::Stream stream, bool flush, const char* format, va_list args);
    /// Says on standard error, once, that standard output failed.
    void check_out();
    /// Takes the progress line away before a write to the stream.
    void clear_progress(host::Stream stream);

    std::string program_name_;
    int verbosity_;
    bool cp932_;
    Sink& sink_;
    /// Message texts once translated and encoded, by their address in the
    /// source.
    std::unordered_map<const char*, std::string> texts_;
    bool out_failure_said_ = false;
    bool named_ = true;
    Progress* progress_ = nullptr;
    bool changed_ = false;
};

/// The texts of the MS-DOS error numbers 0 to 35; the fallback follows.
extern const char* const error_texts[37];

}  // namespace report
