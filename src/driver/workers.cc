#include "driver/workers.h"

#include <algorithm>
#include <utility>

#include "report/recording.h"
#include "text/path_name.h"

namespace driver {

namespace {

/// The part of a stem that a claim compares: the names of temporary files
/// and journals keep the first 200 bytes of an archive's name.
constexpr size_t claimed_stem_length = 190;

/// A worker's messages: kept for its place in the ordered output, and
/// written as they come once every earlier place is written.
class PlaceSink final : public report::Sink {
public:
    explicit PlaceSink(OrderedOutput& output) : output_(output) {}

    void begin(OrderedOutput::Ticket ticket) { ticket_ = ticket; }
    void write(host::Stream stream, std::string_view bytes) override {
        messages_.write(stream, bytes);
    }
    void flush(host::Stream stream) override {
        messages_.flush(stream);
        output_.offer(ticket_, messages_);
    }
    host::Error failure(host::Stream) const override { return {}; }
    /// Before a question: every earlier place, then this one's messages.
    void write_when_first() { output_.write_when_first(ticket_, messages_); }
    void complete(report::PathResult result) { output_.complete(ticket_, messages_, result); }

private:
    OrderedOutput& output_;
    OrderedOutput::Ticket ticket_ = 0;
    report::Recording messages_;
};

/// Questions asked in order: once every earlier archive's messages and the
/// question itself are written.
class OrderedPrompt final : public ops::Prompt {
public:
    explicit OrderedPrompt(PlaceSink& sink) : sink_(sink) {}
    int key() override {
        sink_.write_when_first();
        return console_.key();
    }

private:
    PlaceSink& sink_;
    ops::ConsolePrompt console_;
};

}  // namespace

Claim Claim::of(uint64_t device, uint64_t inode, const std::string& name) {
    Claim claim;
    claim.device = device;
    claim.inode = inode;
    claim.stem = text::strip_extension(name).substr(0, claimed_stem_length);
    for (char& c : claim.stem)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return claim;
}

Workers::Workers(int count, const ops::Options& options, const report::Reporter& report,
                 const host::Zone& zone, ops::Leftovers& leftovers, OrderedOutput& output)
    : options_(options),
      report_(report),
      zone_(zone),
      leftovers_(leftovers),
      output_(output),
      queue_limit_(size_t(std::max(count, 1)) * 4) {
    threads_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

Workers::~Workers() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
        abandon_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

bool Workers::conflicts(const Claim& claim) const {
    if (everything_ > 0) return true;
    if (claim.everything) return unfinished_ > 0;
    const auto found = claims_.find(std::make_tuple(claim.device, claim.inode, claim.stem));
    return found != claims_.end() && found->second > 0;
}

void Workers::submit(const ArchiveJob& job, const Claim& claim, std::string directory) {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        done_.wait(hold, [&] { return !conflicts(claim) && unfinished_ < queue_limit_; });
    }
    // Only the dispatching thread reserves places, so their order is the
    // order of the jobs.
    const OrderedOutput::Ticket ticket = output_.reserve_path(std::move(directory));
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++unfinished_;
        if (claim.everything) {
            ++everything_;
        } else {
            ++claims_[std::make_tuple(claim.device, claim.inode, claim.stem)];
            ++directories_[std::make_pair(claim.device, claim.inode)];
        }
        queue_.push_back(Task{job, claim, ticket});
    }
    work_.notify_one();
}

void Workers::wait_for(const Claim& claim) {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return !conflicts(claim); });
}

void Workers::wait_for_directory(uint64_t device, uint64_t inode) {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] {
        if (everything_ > 0) return false;
        const auto found = directories_.find(std::make_pair(device, inode));
        return found == directories_.end() || found->second == 0;
    });
}

void Workers::wait_all() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return unfinished_ == 0; });
}

bool Workers::broken() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return exception_ != nullptr;
}

ops::Outcome Workers::finish() {
    wait_all();
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
    if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
    return outcome_;
}

void Workers::done(const Claim& claim) {
    const std::lock_guard<std::mutex> hold(mutex_);
    --unfinished_;
    if (claim.everything) {
        --everything_;
    } else {
        const auto key = std::make_tuple(claim.device, claim.inode, claim.stem);
        if (--claims_[key] == 0) claims_.erase(key);
        const auto directory = std::make_pair(claim.device, claim.inode);
        if (--directories_[directory] == 0) directories_.erase(directory);
    }
}

void Workers::work() {
    // The program's first thread takes the ending signals; this one sees
    // them through host::interrupted().
    host::hold_ending_signals();
    PlaceSink sink(output_);
    report::Reporter report(report_.program(), report_.verbosity(), report_.cp932(), sink);
    OrderedPrompt prompt(sink);
    lzh::DosClock clock(zone_);
    for (;;) {
        std::unique_lock<std::mutex> hold(mutex_);
        work_.wait(hold, [&] { return !queue_.empty() || ending_; });
        if (queue_.empty() || abandon_) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        const bool begin = exception_ == nullptr;
        hold.unlock();

        sink.begin(task.ticket);
        // As in the sequential run, no archive is begun once an ending
        // signal came or the output failed; the one at hand is finished.
        ops::Outcome outcome = ops::Outcome::failed;
        if (begin && host::interrupted() == 0 && !output_.failed()) {
            try {
                outcome = run_job(task.job, options_, report, prompt, clock, leftovers_);
            } catch (...) {
                const std::lock_guard<std::mutex> hold_exception(mutex_);
                if (!exception_) exception_ = std::current_exception();
            }
        }
        // Taken after every job, so that a change is never carried over.
        sink.complete(path_result(outcome, report.take_change()));
        task.job.directory.reset();
        {
            const std::lock_guard<std::mutex> hold_outcome(mutex_);
            outcome_ = ops::combine(outcome_, outcome);
        }
        done(task.claim);
        done_.notify_all();
    }
}

}  // namespace driver
