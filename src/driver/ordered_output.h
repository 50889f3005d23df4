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

#include "report/recording.h"
#include "report/reporter.h"

namespace driver {

/// A sequence of places for messages, one per archive (and one for the
/// walk's own messages between two archives), taken in the order of the
/// sequential run.  A place's messages are written through the run's
/// reporter once every earlier place's are written; until then they are
/// kept.  Safe to use from any thread.
class OrderedOutput {
public:
    using Ticket = uint64_t;

    /// report: the run's reporter on the standard streams.  At most limit
    /// places wait to be written: reserve() waits for room beyond that.
    OrderedOutput(report::Reporter& report, size_t limit);

    /// The next place in order.
    Ticket reserve();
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
    void complete(Ticket ticket, report::Recording& messages);

    /// True once writing to standard output or standard error failed.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    /// Writes the messages of the first place (the lock held).
    void write_first(const report::Recording& messages);
    /// Writes the completed places that are first, one after another.
    void write_completed();

    report::Reporter& report_;
    const size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    std::atomic<Ticket> next_{0};  ///< the first place not yet written
    Ticket issued_ = 0;
    /// The completed places from next_ on (empty: not completed yet).
    std::deque<std::optional<report::Recording>> kept_;
    std::atomic<bool> failed_{false};
};

}  // namespace driver
