// The messages of archives worked on side by side, written in the order
// that a run working on one archive after the other would write them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "report/progress.h"
#include "report/recording.h"
#include "report/reporter.h"

namespace driver {

/// A sequence of places for messages, one per archive (and one for the
/// walk's own messages between two archives), taken in the order of the
/// sequential run.  A place's messages are written through the run's
/// reporter once every earlier place's are written; until then they are
/// kept.  The place of a path tells the progress line (if any) of the path
/// begun and finished when it is written, so that the line counts in the
/// order of the output.  Safe to use from any thread.
class OrderedOutput {
public:
    using Ticket = uint64_t;

    /// report: the run's reporter on the standard streams.  At most limit
    /// places wait to be written: reserve() waits for room beyond that.
    OrderedOutput(report::Reporter& report, size_t limit);

    /// The next place in order: for messages only, or (reserve_path) for
    /// the path at hand, in the directory that the progress line shows.
    Ticket reserve();
    Ticket reserve_path(std::string directory);
    /// The progress line told of the paths (none: nullptr).
    void set_progress(report::Progress* progress) { progress_ = progress; }
    /// True when reserve() would not wait for room.
    bool has_room() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return issued_ - next_.load() < limit_;
    }
    /// True when every place before the ticket's is written: its messages
    /// may then be written as they come.
    bool is_first(Ticket ticket) const { return next_.load(std::memory_order_acquire) == ticket; }
    /// Writes the messages now when the place is first (and clears them);
    /// else keeps them with the caller.
    void offer(Ticket ticket, report::Recording& messages);
    /// Waits until the place is first, then writes the messages and clears
    /// them: a question is asked only after every earlier archive's
    /// messages.
    void write_when_first(Ticket ticket, report::Recording& messages);
    /// The place is complete: its messages are written now when it is
    /// first, else taken (messages is left empty) and written when it is.
    /// result: what became of the place's path.
    void complete(Ticket ticket, report::Recording& messages,
                  report::PathResult result = report::PathResult::unchanged);

    /// True once writing to standard output or standard error failed.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    struct Place {
        bool path = false;
        bool begun = false;  ///< the progress line was told of the path
        std::string directory;
        report::PathResult result = report::PathResult::unchanged;
        std::optional<report::Recording> messages;  ///< once complete
    };
    Ticket reserve(Place place);
    /// Writes messages of the first place (the lock held).
    void write_first(Place& place, const report::Recording& messages);
    /// The first place is complete and written: the next one is first.
    void advance(Place& place);
    /// Writes the completed places that are first, one after another.
    void write_completed();

    report::Reporter& report_;
    const size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    std::atomic<Ticket> next_{0};  ///< the first place not yet written
    Ticket issued_ = 0;
    size_t waiting_ = 0;  ///< threads waiting on moved_
    /// The places from next_ on.
    std::deque<Place> kept_;
    report::Progress* progress_ = nullptr;
    std::atomic<bool> failed_{false};
};

}  // namespace driver
