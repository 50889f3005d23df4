// The messages of archives worked on side by side, written in the order
// that a run working on one archive after the other would write them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    /// Only one thread reserves places.  Once every place waits, it waits
    /// until a few are written.
    Ticket reserve();
    Ticket reserve_path(std::string directory);
    /// The progress line told of the paths (none: nullptr).
    void set_progress(report::Progress* progress) { progress_ = progress; }
    /// True when reserve() would not wait for room (on the thread that
    /// reserves).
    bool has_room() const { return issued_ - next_.load(std::memory_order_acquire) < limit_; }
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
    /// A place and what became of its path.
    using Quiet = std::pair<Ticket, report::PathResult>;
    /// Places without messages are complete (in the order of their
    /// tickets), under one hold of the lock.
    void complete_quiet(const std::vector<Quiet>& places);

    /// True once writing to standard output or standard error failed.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    /// The reserving thread sets a place up, unlocked, while it is free;
    /// the rest is done under the lock.
    struct Place {
        bool path = false;
        bool begun = false;  ///< the progress line was told of the path
        std::string directory;
        report::PathResult result = report::PathResult::unchanged;
        bool complete = false;
        report::Recording messages;  ///< once complete
    };
    Place& place(Ticket ticket) { return places_[size_t(ticket % limit_)]; }
    /// The next place, set up as a path's (or not).
    Ticket reserve(bool path, std::string directory);
    /// Wakes the threads that wait for a place written (the lock held).
    void tell_moved();
    /// Writes messages of the first place (the lock held).
    void write_first(Place& first, const report::Recording& messages);
    /// The first place is complete and written: the next one is first.
    void advance(Place& first);
    /// Writes the completed places that are first, one after another.
    void write_completed();

    report::Reporter& report_;
    const size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    std::atomic<Ticket> next_{0};  ///< the first place not yet written
    Ticket issued_ = 0;            ///< (the reserving thread's)
    size_t asking_ = 0;            ///< threads waiting for their place to be first
    /// The reserving thread waits for next_ to reach room_at_.
    bool room_wanted_ = false;
    Ticket room_at_ = 0;
    /// The places by ticket, round: those from next_ to issued_ are in use.
    std::vector<Place> places_;
    report::Progress* progress_ = nullptr;
    std::atomic<bool> failed_{false};
};

}  // namespace driver
