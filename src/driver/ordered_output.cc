#include "driver/ordered_output.h"

#include <utility>

namespace driver {

OrderedOutput::OrderedOutput(report::Reporter& report, size_t limit)
    : report_(report), limit_(limit) {}

OrderedOutput::Ticket OrderedOutput::reserve() {
    std::unique_lock<std::mutex> hold(mutex_);
    moved_.wait(hold, [&] { return issued_ - next_.load() < limit_; });
    kept_.emplace_back();
    return issued_++;
}

void OrderedOutput::write_first(const report::Recording& messages) {
    report_.replay(messages);
    if (report_.output_failed()) failed_.store(true, std::memory_order_release);
}

void OrderedOutput::offer(Ticket ticket, report::Recording& messages) {
    if (messages.empty() || !is_first(ticket)) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    write_first(messages);
    messages.clear();
}

void OrderedOutput::write_when_first(Ticket ticket, report::Recording& messages) {
    std::unique_lock<std::mutex> hold(mutex_);
    moved_.wait(hold, [&] { return next_.load() == ticket; });
    write_first(messages);
    messages.clear();
}

void OrderedOutput::complete(Ticket ticket, report::Recording& messages) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const Ticket next = next_.load();
    if (ticket != next) {
        kept_[size_t(ticket - next)] = std::exchange(messages, report::Recording());
        return;
    }
    write_first(messages);
    messages.clear();
    kept_.pop_front();
    next_.store(next + 1, std::memory_order_release);
    write_completed();
    moved_.notify_all();
}

void OrderedOutput::write_completed() {
    while (!kept_.empty() && kept_.front()) {
        write_first(*kept_.front());
        kept_.pop_front();
        next_.store(next_.load() + 1, std::memory_order_release);
    }
}

}  // namespace driver
