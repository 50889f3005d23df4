#include "driver/ordered_output.h"

#include <utility>

namespace driver {

OrderedOutput::OrderedOutput(report::Reporter& report, size_t limit)
    : report_(report), limit_(limit) {}

OrderedOutput::Ticket OrderedOutput::reserve(Place place) {
    std::unique_lock<std::mutex> hold(mutex_);
    while (issued_ - next_.load() >= limit_) {
        ++waiting_;
        moved_.wait(hold);
        --waiting_;
    }
    kept_.push_back(std::move(place));
    return issued_++;
}

OrderedOutput::Ticket OrderedOutput::reserve() { return reserve(Place()); }

OrderedOutput::Ticket OrderedOutput::reserve_path(std::string directory) {
    Place place;
    place.path = true;
    place.directory = std::move(directory);
    return reserve(std::move(place));
}

void OrderedOutput::write_first(Place& place, const report::Recording& messages) {
    if (place.path && !place.begun && progress_ != nullptr) progress_->started(place.directory);
    place.begun = true;
    report_.replay(messages);
    if (report_.output_failed()) failed_.store(true, std::memory_order_release);
}

void OrderedOutput::advance(Place& place) {
    if (place.path && progress_ != nullptr) progress_->finished(place.result);
    kept_.pop_front();
    next_.store(next_.load() + 1, std::memory_order_release);
}

void OrderedOutput::offer(Ticket ticket, report::Recording& messages) {
    if (messages.empty() || !is_first(ticket)) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    write_first(kept_.front(), messages);
    messages.clear();
}

void OrderedOutput::write_when_first(Ticket ticket, report::Recording& messages) {
    std::unique_lock<std::mutex> hold(mutex_);
    while (next_.load() != ticket) {
        ++waiting_;
        moved_.wait(hold);
        --waiting_;
    }
    write_first(kept_.front(), messages);
    messages.clear();
}

void OrderedOutput::complete(Ticket ticket, report::Recording& messages,
                             report::PathResult result) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const Ticket next = next_.load();
    Place& place = kept_[size_t(ticket - next)];
    place.result = result;
    if (ticket != next) {
        place.messages = std::exchange(messages, report::Recording());
        return;
    }
    write_first(place, messages);
    messages.clear();
    advance(place);
    write_completed();
    if (waiting_ > 0) moved_.notify_all();
}

void OrderedOutput::write_completed() {
    while (!kept_.empty() && kept_.front().messages) {
        Place& place = kept_.front();
        write_first(place, *place.messages);
        advance(place);
    }
}

}  // namespace driver
