// The progress line of a long run on a terminal: how many paths are done
// (of how many, when that is known) and the directory at hand, on the last
// line of standard error, redrawn in place now and then and taken away
// before any other message; at the end, at the verbosity of the changes, a
// line that sums the run up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace report {

class Reporter;
class Sink;

/// What became of one path, as the progress line counts it.
enum class PathResult {
    changed,    ///< the path was changed (or, in a dry run, would be)
    unchanged,  ///< done, and it needed no change
    ignored,    ///< passed over
    failed,     ///< the work on it failed
};

/// The progress line.  It is made only for a terminal (standard error is
/// one); the caller tells it of every path begun and finished, in the order
/// of the output, and the reporter tells it before each message it writes to
/// the terminal.  The line appears once the run has taken first_draw
/// milliseconds, is drawn again at most every redraw milliseconds (at a path
/// begun or finished), is taken away before any other message and at the
/// end, and never takes the terminal's last column (no line is broken).
/// It is written with carriage returns and blanks only, so that any
/// terminal shows it.
class Progress {
public:
    /// What the line needs of the host.
    struct Terminal {
        /// Milliseconds of a clock that never goes back.
        std::function<int64_t()> milliseconds;
        /// The width of the terminal on standard error, 0 when not known (80
        /// columns are taken then).
        std::function<int()> columns;
        /// Standard output goes to a terminal too: a message there takes the
        /// line away first.  (Output to a file or a pipe never meets the
        /// line, which goes to standard error.)
        bool output_on_terminal = false;
    };

    static constexpr int64_t first_draw = 1000;
    static constexpr int64_t redraw = 250;

    /// The line of the run that `report` speaks for, written to `sink`
    /// (the reporter's own); the run begins now.  It attaches itself to the
    /// reporter (Reporter::set_progress) for its life.
    Progress(Reporter& report, Sink& sink, Terminal terminal);
    /// Takes the line away, without the summary.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    /// How many paths the run has, when that is known before it begins.
    void set_total(uint64_t total) { total_ = total; }
    /// A path in `directory` is begun.
    void started(std::string_view directory);
    /// The path begun last is finished.
    void finished(PathResult result);
    /// The reporter is about to write to `stream`: the line is taken away
    /// when the message would meet it on the terminal.
    void clear(host::Stream stream);
    /// The run is over: the line is taken away and, when the reporter shows
    /// the changes (-v), the summary is written.  Once.
    void end();

    /// How many paths finished so.
    uint64_t count(PathResult result) const { return counts_[size_t(result)]; }

private:
    void update();
    void draw();
    void erase();
    /// The line for a terminal of `limit` usable columns.
    std::string line(size_t limit);
    std::string filled(const std::string& directory);

    Reporter& report_;
    Sink& sink_;
    Terminal terminal_;
    int64_t start_;
    int64_t drawn_at_ = 0;
    bool drawn_ = false;  ///< drawn at least once
    size_t shown_ = 0;    ///< the columns the line takes on the screen (0: not there)
    std::string directory_;
    uint64_t total_ = 0;  ///< 0: not known
    uint64_t done_ = 0;
    std::array<uint64_t, 4> counts_{};
    bool ended_ = false;
};

/// The columns that text takes on a terminal, as the progress line counts
/// them: in UTF-8 a character from U+1100 on takes two (the wide ones of East
/// Asian scripts, and some that may be drawn narrow: the count errs towards
/// more), any other character or stray byte one; in CP932 a double-byte
/// character two, any other byte one.
size_t display_width(std::string_view text, bool cp932);

/// The longest end of text that takes at most `columns` columns, cut before
/// a whole character.
std::string_view tail_within(std::string_view text, size_t columns, bool cp932);
/// The longest beginning of text that takes at most `columns` columns.
std::string_view head_within(std::string_view text, size_t columns, bool cp932);

}  // namespace report
