/*
 * Tickets index a ring of limit_ places, and next_ is the ticket whose messages may go out. A
 * ticket's holder can write early through offer() or write_when_first(), then completes the ticket
 * once. Completing the first place moves next_ on and also writes the later places that were
 * completed before their turn. A ticket left uncompleted holds up every later one, and in the end
 * reserve() too.
 */
#include "driver/ordered_output.h"

#include <algorithm>
#include <utility>

namespace driver {

// At least one place, since place() takes the ticket modulo limit_.
OrderedOutput::OrderedOutput(report::Reporter& report, size_t limit)
    : report_(report), limit_(std::max(limit, size_t(1))), places_(limit_) {}

OrderedOutput::Ticket OrderedOutput::reserve(bool path, std::string directory) {
    if (!has_room()) {
        // Once a quarter of the places are written, not at every one.
        std::unique_lock<std::mutex> hold(mutex_);
        // With limit_ 8, issued_ 20 and next_ 12 the ring is full; room_at_ becomes 14, so the
        // wait ends after two places are written.
        room_at_ = issued_ - limit_ + std::max(limit_ / 4, size_t(1));
        while (next_.load() < room_at_) {
            room_wanted_ = true;
            moved_.wait(hold);
        }
        room_wanted_ = false;
    }
    // Free: its last use was written before next_ moved past it.
    Place& free = place(issued_);
    free.path = path;
    free.begun = false;
    free.directory = std::move(directory);
    free.result = report::PathResult::unchanged;
    return issued_++;
}

OrderedOutput::Ticket OrderedOutput::reserve() { return reserve(false, std::string()); }

OrderedOutput::Ticket OrderedOutput::reserve_path(std::string directory) {
    return reserve(true, std::move(directory));
}

// A place can be written in several portions; begun keeps started() to one call per path, made
// even when the messages are empty.
void OrderedOutput::write_first(Place& first, const report::Recording& messages) {
    if (first.path && !first.begun && progress_ != nullptr) progress_->started(first.directory);
    first.begun = true;
    report_.replay(messages);
    if (report_.output_failed()) failed_.store(true, std::memory_order_release);
}

void OrderedOutput::advance(Place& first) {
    if (first.path && progress_ != nullptr) progress_->finished(first.result);
    first.complete = false;
    first.messages.clear();
    // Last, because the reserving thread may refill this place without the lock as soon as it sees
    // the new next_.
    next_.store(next_.load() + 1, std::memory_order_release);
}

void OrderedOutput::tell_moved() {
    if (asking_ > 0 || (room_wanted_ && next_.load() >= room_at_)) moved_.notify_all();
}

void OrderedOutput::offer(Ticket ticket, report::Recording& messages) {
    // The unlocked test stays true once it holds: only completing this very ticket moves next_
    // past it.
    if (messages.empty() || !is_first(ticket)) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    write_first(place(ticket), messages);
    messages.clear();
}

void OrderedOutput::write_when_first(Ticket ticket, report::Recording& messages) {
    std::unique_lock<std::mutex> hold(mutex_);
    while (next_.load() != ticket) {
        ++asking_;
        moved_.wait(hold);
        --asking_;
    }
    write_first(place(ticket), messages);
    messages.clear();
}

void OrderedOutput::complete(Ticket ticket, report::Recording& messages,
                             report::PathResult result) {
    const std::lock_guard<std::mutex> hold(mutex_);
    Place& done = place(ticket);
    done.result = result;
    if (ticket != next_.load()) {
        // Kept; the caller gets the place's empty recording in exchange.
        std::swap(done.messages, messages);
        done.complete = true;
        return;
    }
    write_first(done, messages);
    messages.clear();
    advance(done);
    write_completed();
    tell_moved();
}

void OrderedOutput::complete_quiet(const std::vector<Quiet>& places) {
    if (places.empty()) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [ticket, result] : places) {
        Place& done = place(ticket);
        done.result = result;
        done.complete = true;
    }
    write_completed();
    tell_moved();
}

// Ends at the latest at issued_, as advance() cleared complete in each place it left.
void OrderedOutput::write_completed() {
    for (;;) {
        Place& first = place(next_.load());
        if (!first.complete) return;
        write_first(first, first.messages);
        advance(first);
    }
}

}  // namespace driver
