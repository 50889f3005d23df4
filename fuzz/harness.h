// Shared pieces of the fuzz targets: a private scratch directory, file
// helpers with exact modification times, the reporter's sink and the
// answers to the overwrite question, and an independent walk over the
// member headers of an archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/context.h"
#include "report/reporter.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using Time = std::filesystem::file_time_type;

/// Empties the scratch directory and forgets the messages of the last input;
/// called first by every input.  The first call of a process sets the time
/// zone, takes standard input from /dev/null and makes a fresh scratch
/// directory; the current directory stays as it is (libFuzzer writes its
/// corpus and artifacts there).
void clear();

/// The zone clear() sets, read once.
const host::Zone& zone();

/// The path of a file in the scratch directory.
std::string path(const std::string& name);

void write_file(const std::string& name, const uint8_t* data, size_t size);
void write_file(const std::string& name, const Bytes& bytes);
/// The file's bytes; false when it does not exist.
bool read_file(const std::string& name, Bytes& bytes);

/// The time every input file gets before a run: odd seconds and a fraction,
/// which no time the program sets has (it sets whole, even seconds).
Time input_time();
void set_time(const std::string& name, Time time);

/// What the scratch directory holds: every file's bytes and time by name.
struct Entry {
    Bytes bytes;
    Time time;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshot();

/// The sink of the targets' reporters: it keeps the start of what an input
/// made the program write, shown when an invariant breaks.
report::Sink& messages();

/// The answer to every overwrite question, and how often it was asked.
class FixedPrompt final : public ops::Prompt {
public:
    explicit FixedPrompt(int answer) : answer_(answer) {}
    int key() override {
        ++asked;
        return answer_;
    }
    /// True when a question was asked and answered yes.
    bool said_yes() const { return asked > 0 && (answer_ == 'y' || answer_ == 'Y'); }
    int asked = 0;

private:
    int answer_;
};
/// The answer that declines (the end of input).
constexpr int no_answer = -1;

/// Stops the run with a message: an invariant of the target was broken.
[[noreturn]] void violated(const char* what);

/// The overwrite rules, for the files (other than the input) that existed
/// before a run: one of them is replaced or removed only under force or
/// after a yes; the question is asked only without force, and only when
/// such a file exists.
void check_replacements(const Snapshot& existing, const Snapshot& after, bool force,
                        const FixedPrompt& prompt);

/// The files a run makes or rewrites, by name, with the bytes each must hold
/// (nullopt: any bytes, the target checks them itself).
using Made = std::map<std::string, std::optional<Bytes>>;

/// After a run that was done: every file of made exists (with its bytes,
/// where given); every other file is one that existed before, unchanged
/// (a temporary file left behind breaks this); none is gone.
void check_files(const Snapshot& before, const Snapshot& after, const Made& made);

/// The member headers of an archive, found by a walk of its own over the
/// bytes (the format's rules, not the program's walker), with the retry at
/// offset 128 when the first header has no accepted method.
struct Span {
    size_t offset;
    size_t length;
};
struct Walk {
    std::vector<Span> spans;  ///< every member header read
    bool mac = false;         ///< the first header is at offset 128
    /// How the walk ended: at an end mark, at the end of the member chain
    /// (the file's end, or bytes that are no member header), or at a header
    /// the program does not take (not an archive, cut short, broken).
    enum class End { end_mark, chain_end, stopped } end = End::stopped;
    size_t end_at = 0;  ///< the end mark's offset, or where the chain ended
};
Walk walk_headers(const Bytes& archive);

/// True when after has the same bytes as before[shift ...] at every index
/// below count that no span (offsets in before, less shift) covers.
bool same_outside(const Bytes& before, const Bytes& after, size_t shift, size_t count,
                  const std::vector<Span>& spans);

}  // namespace fuzz
