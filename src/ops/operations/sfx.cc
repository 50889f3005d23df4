// Self-extracting archive conversion: cuts the extraction program off an
// LHA, LHa or LHarc self-extracting file and keeps the archive behind it as
// NAME.LZH.
#include "ops/operations/sfx.h"

#include <cstring>

#include "ops/archive.h"
#include "ops/dry_run.h"
#include "ops/file_time.h"
#include "ops/files.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

namespace {

constexpr size_t window_size = 4096;
constexpr size_t window_buffer_size = 8192;
constexpr size_t minimum_size = 128;
/// The level byte of a member header stands 18 bytes after its "-lh".
constexpr long level_after_method = 18;

/// Which program the executable header must belong to, by the extension.
enum class ExecutableKind { none, x68k, r, exe, com };

/// The family named by the identification string.
enum class SfxKind { unknown, lha, lharc };

ExecutableKind executable_kind(const std::string& extension) {
    if (text::ascii_equal_ignoring_case(extension, ".X")) return ExecutableKind::x68k;
    if (text::ascii_equal_ignoring_case(extension, ".R")) return ExecutableKind::r;
    if (text::ascii_equal_ignoring_case(extension, ".EXE")) return ExecutableKind::exe;
    if (text::ascii_equal_ignoring_case(extension, ".COM")) return ExecutableKind::com;
    return ExecutableKind::none;
}

bool executable_header_ok(ExecutableKind kind, const uint8_t* window) {
    switch (kind) {
        case ExecutableKind::x68k: return window[0] == 'H' && window[1] == 'U';
        case ExecutableKind::r: return false;
        case ExecutableKind::exe: return window[0] == 'M' && window[1] == 'Z';
        case ExecutableKind::com: return window[0] == 0xEB;
        case ExecutableKind::none: return true;
    }
    return false;
}

/// The bytes of a file from an offset on: the plain archive to be.
class TailSource final : public lzh::ByteSource {
public:
    TailSource(FileSource& file, int64_t from) : file_(file), from_(from) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        return file_.view(from_ + offset, count, got, failed);
    }
    int64_t size() const override { return file_.size() - from_; }

private:
    FileSource& file_;
    int64_t from_;
};

class SfxConversion {
public:
    SfxConversion(const std::string& path, const Context& context)
        : path_(path), context_(context), report_(context.report), options_(context.options) {}

    Outcome run(std::string& new_name);

private:
    const char* input() const { return input_name_.c_str(); }
    /// The file: the path as given, else with an executable extension (the
    /// upper-case spelling first, the lower-case one after it); a link is
    /// followed, so that the plain archive goes beside the file it names.
    void find_input();
    /// True when the file exists (status filled); the failure is reported
    /// at traces only.
    bool quiet_stat(const std::string& path);
    void close_input() {
        (void)input_file_.close();
        report_closed(input_name_, context_);
    }
    /// Closes the input and gives the "not a self-extracting file" result.
    Outcome not_sfx(Level level) {
        report_.ignored(level, "%s: %s\t : Not a self-extracting file; ignored.\n",
                        report_.program(), input());
        close_input();
        return Outcome::ignored;
    }
    /// Checks the window; the offset of the first member header, or -1
    /// with outcome set.
    long recognise(const uint8_t* window, uint32_t length, Outcome& outcome);
    /// True when the bytes from header_at on begin with a member header that
    /// the archive operations take, so that the conversion makes an archive.
    bool archive_follows(long header_at);
    Outcome write_plain_archive(long header_at, std::string& new_name);

    const std::string& path_;
    const Context& context_;
    report::Reporter& report_;
    const Options& options_;
    std::string input_name_;
    host::FileStatus status_;
    bool found_ = false;  ///< a status query of the input worked
    host::File input_file_;
};

bool SfxConversion::quiet_stat(const std::string& path) {
    const host::Error e = host::stat(path.c_str(), status_);
    if (!e) return found_ = true;
    report_.call_failed(Level::traces, "%s: stat(): ", path.c_str(), e);
    return false;
}

void SfxConversion::find_input() {
    input_name_ = path_;
    if (!quiet_stat(path_)) {
        static const char* const extensions[] = {".X", ".x", ".EXE", ".exe",
                                                 ".R", ".r", ".COM", ".com"};
        for (const char* extension : extensions) {
            const std::string candidate = path_ + extension;
            if (quiet_stat(candidate)) {
                input_name_ = candidate;
                break;
            }
        }
    }
    std::string target;
    host::FileStatus own;
    if (!host::lstat(input_name_.c_str(), own) && own.is_symlink &&
        !host::resolve_links(input_name_, target))
        input_name_ = target;
}

long SfxConversion::recognise(const uint8_t* window, uint32_t length, Outcome& outcome) {
    const ExecutableKind kind = executable_kind(text::file_extension(input_name_));
    // The executable header.
    if (!executable_header_ok(kind, window)) {
        report_.out(Level::traces, "%s: %s\t : No executable header.\n", report_.program(),
                    input());
        if (!options_.ignore) {
            outcome = not_sfx(Level::errors);
            return -1;
        }
    }
    // The identification string.
    SfxKind family = SfxKind::unknown;
    if (find_bytes(window, "LHA's SFX", length) >= 0 ||
        find_bytes(window, "LHa's SFX", length) >= 0)
        family = SfxKind::lha;
    else if (find_bytes(window, "LHarc's SFX", length) >= 0 ||
             find_bytes(window, "SFX of LHarc", length) >= 0)
        family = SfxKind::lharc;
    if (family == SfxKind::unknown) {
        report_.out(Level::traces, "%s: %s\t : No SFX identification string found.\n",
                    report_.program(), input());
        if (!options_.ignore) {
            outcome = not_sfx(Level::findings);
            return -1;
        }
    }
    // The first member header begins two bytes before the first "-lh"; one
    // at offset 0 or 1 would begin before the file: no archive there.
    const long method_at = find_bytes(window, "-lh", length);
    if (method_at < 2) {
        report_.out(Level::traces, "%s: %s\t : No LZH header found.\n", report_.program(), input());
        outcome = not_sfx(Level::errors);
        return -1;
    }
    // Its level byte must be 0 (a byte past the bytes read reads as 0).
    if (window[method_at + level_after_method] != 0) {
        report_.out(Level::traces, "%s: %s\t : Header level is not 0.\n", report_.program(),
                    input());
        if (!options_.ignore) {
            outcome = not_sfx(Level::errors);
            return -1;
        }
    }
    if (family == SfxKind::lha)
        report_.out(Level::findings, "%s: %s\t : Is an LHa self-extracting file.\n",
                    report_.program(), input());
    else if (family == SfxKind::lharc)
        report_.out(Level::findings, "%s: %s\t : Is an LHarc self-extracting file.\n",
                    report_.program(), input());
    else
        report_.out(Level::findings, "%s: %s\t : Is a self-extracting file of an unknown kind.\n",
                    report_.program(), input());
    return method_at - 2;
}

bool SfxConversion::archive_follows(long header_at) {
    FileSource file(input_file_, status_.size);
    TailSource tail(file, header_at);
    lzh::MemberWalker walker(tail);
    return walker.next() == lzh::Event::member;
}

Outcome SfxConversion::write_plain_archive(long header_at, std::string& new_name) {
    if (host::Error e = input_file_.seek(header_at, host::Whence::start)) {
        report_.call_failed(Level::errors, "%s: fseek(): ", input(), e);
        close_input();
        return Outcome::failed;
    }
    // An input named .LZH would be its own output: refused, the input untouched.
    const std::string output_name = text::strip_extension(input_name_) + ".LZH";
    if (text::has_extension(input_name_, ".LZH") || output_name == input_name_) {
        report_.ignored(
            Level::errors,
            "%s: %s\t : Extension is LZH; cannot convert it as a self-extracting file.\n",
            report_.program(), input());
        close_input();
        return Outcome::ignored;
    }
    if (options_.dry_run) {
        // Nothing is made, and no question asked.
        close_input();
        list_change(input_name_, nullptr, change::plain_archive,
                    shown_existing(output_name, context_), shown_name(output_name), context_);
        return Outcome::would_change;
    }
    // An archive already there may be in another run's hands: it is replaced
    // under its lock.
    LockedArchive existing;
    host::FileStatus there;
    if (!host::stat(output_name.c_str(), there)) {
        if (!there.is_regular && !there.is_directory) {
            // Never opened (it could wait for ever) nor replaced.
            report_.ignored(Level::findings,
                            "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                            report_.program(), output_name.c_str());
            close_input();
            return Outcome::ignored;
        }
        if (!options_.force && !ask_overwrite(output_name, input_name_, context_)) {
            close_input();
            return Outcome::ignored;
        }
        if (existing.open(output_name, host::Mode::read, options_.lock_wait) ==
            host::error_timed_out()) {
            report_.err(Level::errors,
                        "%s: %s\t : Another run kept the archive's lock for %d seconds; gave up.\n",
                        report_.program(), output_name.c_str(), options_.lock_wait);
            close_input();
            return Outcome::failed;
        }
        if (!may_replace(output_name, context_)) {
            close_input();
            return Outcome::failed;
        }
    }
    host::TempFile temp;
    if (!begin_replacement(temp, output_name, input_file_, context_)) {
        close_input();
        return Outcome::failed;
    }
    // Everything from the member header on, unchanged.
    const bool copied = copy_reported(temp.file(), input_file_, output_name, input_name_, -1,
                                      context_);
    close_input();
    if (!copied || !commit_with_time(temp, status_.mtime, context_)) return Outcome::failed;
    report_time_set(output_name, StampReason::sfx_time, Level::traces, context_);
    report_.out(Level::changes, "%s: converted the SFX `%s' into the LZH `%s'\n", report_.program(),
                input(), output_name.c_str());
    new_name = output_name;
    return Outcome::done;
}

Outcome SfxConversion::run(std::string& new_name) {
    find_input();
    // The extension decides the executable header.
    if (executable_kind(text::file_extension(input_name_)) == ExecutableKind::none) {
        report_.out(Level::traces, "%s: %s\t : Extension is none of X/R/EXE/COM.\n",
                    report_.program(), input());
        if (!options_.force) {
            report_.ignored(Level::findings,
                            "%s: %s\t : Extension is none of X/R/EXE/COM; ignored.\n",
                            report_.program(), input());
            return Outcome::ignored;
        }
    }
    if (found_ && !status_.is_regular && !status_.is_directory) {
        report_.ignored(Level::findings,
                        "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                        report_.program(), input());
        return Outcome::ignored;
    }
    if (host::Error e = input_file_.open(input(), host::Mode::read)) {
        report_.call_failed(Level::errors, "%s: fopen(): ", input(), e);
        return Outcome::failed;
    }
    // The status of the file opened is the one its output takes after.
    if (host::Error e = input_file_.status(status_)) {
        report_.call_failed(Level::errors, "%s: stat(): ", input(), e);
        close_input();
        return Outcome::failed;
    }
    report_opened(input_name_, context_);
    // The window: the first 4096 bytes, zeros behind them.
    uint8_t window[window_buffer_size] = {};
    const size_t got = input_file_.read(window, window_size);
    if (got < minimum_size) {
        report_.call_failed(Level::errors, "%s: fread(): ", input(), input_file_.last_error());
        close_input();
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    const long header_at = recognise(window, uint32_t(got), outcome);
    if (header_at < 0) return outcome;
    // What -i lets through may hold no archive: then nothing is written.
    if (!archive_follows(header_at)) {
        report_.err(
            Level::errors,
            "%s: %s\t : No LZH archive follows the extraction program: nothing converted.\n",
            report_.program(), input());
        close_input();
        return Outcome::failed;
    }
    return write_plain_archive(header_at, new_name);
}

}  // namespace

long find_bytes(const uint8_t* area, const char* text, uint32_t length) {
    const size_t n = std::strlen(text);
    if (n > length) return -1;
    for (size_t start = 0; start + n <= length; ++start)
        if (std::memcmp(area + start, text, n) == 0) return long(start);
    return -1;
}

Outcome convert_sfx(const std::string& path, std::string& new_name, const Context& context) {
    SfxConversion conversion(path, context);
    return conversion.run(new_name);
}

}  // namespace ops
