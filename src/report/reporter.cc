/*
 * Turns message formats into bytes on a sink. A format is translated and encoded once in text(),
 * filled in emit(), and written after the progress line has been taken away; the printf-like
 * methods differ in stream, threshold and flush, and end in emit(). After standard output is
 * written, check_out() reports a failure once on standard error. Error texts and replayed
 * recordings go to the sink without emit(), so they take the progress line away themselves.
 */
#include "report/reporter.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "report/progress.h"
#include "report/recording.h"

namespace report {

// text_of() uses the error number as the index, so the repeated entries hold the places of their
// numbers and must stay. The last one, at 36, serves the numbers above 35.
const char* const error_texts[37] = {
    N_("Unknown error"),
    N_("Invalid function number"),
    N_("No such file or directory"),
    N_("Path not found"),
    N_("Too many open files"),
    N_("Permission denied"),
    N_("Bad file handle"),
    N_("Memory control blocks destroyed"),
    N_("Not enough memory"),
    N_("Invalid memory block address"),
    N_("Invalid environment"),
    N_("Invalid format"),
    N_("Invalid access code"),
    N_("Invalid data"),
    N_("Undefined error"),
    N_("No such device"),
    N_("Cannot remove the current directory"),
    N_("Not the same device"),
    N_("No more files"),
    N_("Invalid argument"),
    N_("Argument list too long"),
    N_("Exec format error"),
    N_("Cross-device link"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Undefined error"),
    N_("Argument out of domain"),
    N_("Result too large"),
    N_("File already exists"),
    N_("Error in the error handler"),
};

void StandardStreams::write(host::Stream stream, std::string_view bytes) {
    // write() and flush() share one slot per stream, so a failed flush stops later writes too, and
    // the first error is the one kept.
    host::Error& failure = failure_[index(stream)];
    if (!failure) failure = host::write(stream, bytes);
}

void StandardStreams::flush(host::Stream stream) {
    host::Error& failure = failure_[index(stream)];
    if (!failure) failure = host::flush(stream);
}

Reporter::Reporter(std::string program_name, int verbosity, bool cp932, Sink& sink)
    : program_name_(std::move(program_name)), verbosity_(verbosity), cp932_(cp932), sink_(sink) {}

// The key is the pointer, not the characters, so a message must be a text that stays in place
// unchanged. The reference returned outlasts later insertions, since an unordered_map does not
// move its elements.
const std::string& Reporter::text(const char* message) {
    auto found = texts_.find(message);
    if (found != texts_.end()) return found->second;
    std::string translated = host::translate(message);
    if (cp932_) translated = host::to_cp932(translated);
    return texts_.emplace(message, std::move(translated)).first->second;
}

void Reporter::emit(host::Stream stream, bool flush, const char* format, va_list args) {
    const std::string& pattern = text(format);
    // The first vsnprintf() uses up its argument list, so it gets a copy and args is left for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, pattern.c_str(), copy);
    va_end(copy);
    if (n < 0) return;
    clear_progress(stream);
    // n leaves out the closing NUL: 511 bytes still fit small, 512 need the second pass with a
    // buffer of 513.
    if (size_t(n) < sizeof small) {
        sink_.write(stream, std::string_view(small, size_t(n)));
    } else {
        std::vector<char> large(size_t(n) + 1);
        std::vsnprintf(large.data(), large.size(), pattern.c_str(), args);
        sink_.write(stream, std::string_view(large.data(), size_t(n)));
    }
    if (flush) sink_.flush(stream);
    if (stream == host::Stream::out) check_out();
}

void Reporter::clear_progress(host::Stream stream) {
    if (progress_ != nullptr) progress_->clear(stream);
}

void Reporter::check_out() {
    if (out_failure_said_) return;
    const host::Error failure = sink_.failure(host::Stream::out);
    if (!failure) return;
    out_failure_said_ = true;
    // emit() makes this check only after standard output, so a message on standard error does not
    // come back here.
    err_always("%s: fwrite(): standard output: ", program());
    error_text(nullptr, failure);
}

bool Reporter::output_failed() const {
    return sink_.failure(host::Stream::out) || sink_.failure(host::Stream::err);
}

void Reporter::out(Level level, const char* format, ...) {
    if (!shows(level)) return;
    va_list args;
    va_start(args, format);
    emit(host::Stream::out, true, format, args);
    va_end(args);
}

void Reporter::err(Level level, const char* format, ...) {
    if (!shows(level)) return;
    va_list args;
    va_start(args, format);
    emit(host::Stream::err, true, format, args);
    va_end(args);
}

void Reporter::ignored(Level level, const char* format, ...) {
    // With verbosity 1 and level findings (2), a named path is still reported, as 1 > 0, while one
    // from a walk is not.
    const bool to_err = named_;
    if (!shows(to_err ? Level::errors : level)) return;
    va_list args;
    va_start(args, format);
    emit(to_err ? host::Stream::err : host::Stream::out, true, format, args);
    va_end(args);
}

void Reporter::out_always(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(host::Stream::out, true, format, args);
    va_end(args);
}

void Reporter::err_always(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(host::Stream::err, true, format, args);
    va_end(args);
}

void Reporter::out_buffered(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(host::Stream::out, false, format, args);
    va_end(args);
}

void Reporter::flush_out() {
    sink_.flush(host::Stream::out);
    check_out();
}

std::string Reporter::text_of(host::Error error) {
    const int number = host::dos_error_number(error);
    if (number < 0) return host::system_error_text(error);
    return text(error_texts[number <= 35 ? number : 36]);
}

void Reporter::error_text(const char* name, host::Error error) {
    if (name != nullptr && name[0] != '\0') err_always("%s: ", name);
    const std::string words = text_of(error);
    clear_progress(host::Stream::err);
    // The text is written as it is, not as a format, so a percent sign in it is not interpreted.
    sink_.write(host::Stream::err, words);
    sink_.write(host::Stream::err, "\n");
    sink_.flush(host::Stream::err);
}

void Reporter::replay(const Recording& recording) {
    size_t begin = 0;
    const std::string_view bytes = recording.bytes_;
    for (const Recording::Piece& piece : recording.pieces_) {
        if (piece.flush) {
            sink_.flush(piece.stream);
        } else {
            clear_progress(piece.stream);
            sink_.write(piece.stream, bytes.substr(begin, piece.end - begin));
        }
        // A flush keeps the end of the bytes before it, so begin stays put: "ab", a flush and "c"
        // have the ends 2, 2 and 3.
        begin = piece.end;
        if (piece.stream == host::Stream::out) check_out();
    }
}

void Reporter::call_failed(Level level, const char* call_format, const char* name,
                           host::Error error) {
    // The threshold is tested here since both calls below write regardless of the verbosity.
    if (!shows(level)) return;
    err_always(call_format, program());
    error_text(name, error);
}

}  // namespace report
