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
/// written as they come once every earlier place is written.  The places
/// of archives without messages are completed a few at a time.
class PlaceSink final : public report::Sink {
public:
    explicit PlaceSink(OrderedOutput& output) : output_(output) {}

    void begin(OrderedOutput::Ticket ticket) { ticket_ = ticket; }
    void write(host::Stream stream, std::string_view bytes) override {
        messages_.write(stream, bytes);
    }
    void flush(host::Stream stream) override {
        messages_.flush(stream);
        settle();
        output_.offer(ticket_, messages_);
    }
    host::Error failure(host::Stream) const override { return {}; }
    /// Before a question: every earlier place, then this one's messages.
    void write_when_first() {
        settle();
        output_.write_when_first(ticket_, messages_);
    }
    void complete(report::PathResult result) {
        if (messages_.empty()) {
            quiet_.emplace_back(ticket_, result);
            return;
        }
        settle();
        output_.complete(ticket_, messages_, result);
    }
    /// The places without messages kept complete are given over.
    void settle() {
        output_.complete_quiet(quiet_);
        quiet_.clear();
    }

private:
    OrderedOutput& output_;
    OrderedOutput::Ticket ticket_ = 0;
    report::Recording messages_;
    std::vector<OrderedOutput::Quiet> quiet_;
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

namespace {

uint64_t mixed(uint64_t hash, uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash * 0xFF51AFD7ED558CCDull;
}

}  // namespace

uint64_t Claim::directory_of(uint64_t device, uint64_t inode) {
    return mixed(mixed(0, device), inode);
}

Claim Claim::of(uint64_t device, uint64_t inode, const std::string& name) {
    Claim claim;
    claim.directory = directory_of(device, inode);
    claim.name = claim.directory;
    const std::string stem = text::strip_extension(name);
    for (size_t i = 0; i < stem.size() && i < claimed_stem_length; ++i) {
        char c = stem[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        claim.name = mixed(claim.name, uint64_t(static_cast<unsigned char>(c)));
    }
    return claim;
}

Workers::Workers(int count, const ops::Options& options, const report::Reporter& report,
                 const host::Zone& zone, ops::Leftovers& leftovers, OrderedOutput& output)
    : options_(options),
      report_(report),
      zone_(zone),
      leftovers_(leftovers),
      output_(output),
      count_(std::max(count, 1)),
      queue_limit_(size_t(count_) * 64),
      ahead_limit_(size_t(count_) * 8) {
    queue_.resize(queue_limit_);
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

bool Workers::conflicts(const Claim& claim, bool walked) const {
    if (everything_ > 0) return true;
    if (claim.everything) return unfinished_ > 0;
    if (claims_.contains(claim.name)) return true;
    // A path named waits for the jobs of a walk in its directory.
    return !walked && walked_.contains(claim.directory);
}

template <class Ready>
void Workers::wait_until(std::unique_lock<std::mutex>& hold, Ready ready) {
    while (!ready()) {
        // The tasks handed over so far are taken before this thread sleeps.
        if (idle_ > 0 && (queued_ > 0 || ahead_queued_ > 0)) work_.notify_all();
        dispatcher_waits_ = true;
        done_.wait(hold);
    }
    dispatcher_waits_ = false;
}

void Workers::submit(ArchiveJob job, const Claim& claim, std::string directory) {
    // Only the dispatching thread reserves places, so their order is the
    // order of the jobs.  A place is waited for only once every job with a
    // place is handed over.
    if (!output_.has_room()) flush();
    const OrderedOutput::Ticket ticket = output_.reserve_path(std::move(directory));
    pending_.push_back(Task{std::move(job), claim, ticket});
    if (pending_.size() >= batch_) flush();
}

void Workers::flush() {
    if (pending_.empty()) return;
    std::unique_lock<std::mutex> hold(mutex_);
    for (Task& task : pending_) {
        const Claim& claim = task.claim;
        // Once the queue is full, until there is room for a batch.
        if (unfinished_ >= queue_limit_) {
            room_only_ = true;
            wait_until(hold, [&] { return unfinished_ + batch_ <= queue_limit_; });
            room_only_ = false;
        }
        const bool walked = task.job.found_in != nullptr;
        if (!claim.alone) wait_until(hold, [&] { return !conflicts(claim, walked); });
        ++unfinished_;
        if (claim.everything) {
            ++everything_;
        } else {
            if (!claim.alone) ++claims_[claim.name];
            if (const ListedDirectory* found_in = task.job.found_in.get()) {
                if (found_in->unfinished++ == 0) {
                    ++directories_[claim.directory];
                    ++walked_[claim.directory];
                }
            } else {
                ++directories_[claim.directory];
            }
        }
        queue_[(queue_first_ + queued_++) % queue_limit_] = std::move(task);
    }
    pending_.clear();
    const bool wake = idle_ > 0;
    hold.unlock();
    // One is woken here; each worker that leaves tasks behind wakes the
    // next, so that the waking is not all this thread's.
    if (wake) work_.notify_one();
}

void Workers::wait_for(const Claim& claim) {
    flush();
    std::unique_lock<std::mutex> hold(mutex_);
    wait_until(hold, [&] { return !conflicts(claim, false); });
}

void Workers::wait_for_directory(uint64_t device, uint64_t inode) {
    const uint64_t directory = Claim::directory_of(device, inode);
    // The jobs not yet handed over are handed over only when one of them
    // is to be waited for (a walk lists many directories where none is).
    for (const Task& task : pending_) {
        if (task.claim.everything || task.claim.directory == directory) {
            flush();
            break;
        }
    }
    std::unique_lock<std::mutex> hold(mutex_);
    wait_until(hold, [&] { return everything_ == 0 && !directories_.contains(directory); });
}

void Workers::wait_all() {
    flush();
    std::unique_lock<std::mutex> hold(mutex_);
    wait_until(hold, [&] { return unfinished_ == 0; });
}

bool Workers::broken() const { return broken_.load(); }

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

namespace {

/// One fewer in the count by key; gone at none.
void count_down(std::unordered_map<uint64_t, size_t>& counts, uint64_t key) {
    auto found = counts.find(key);
    if (found != counts.end() && --found->second == 0) counts.erase(found);
}

}  // namespace

void Workers::done(const std::vector<Task>& tasks, ops::Outcome outcome) {
    outcome_ = ops::combine(outcome_, outcome);
    unfinished_ -= tasks.size();
    for (const Task& task : tasks) {
        const Claim& claim = task.claim;
        if (claim.everything) {
            --everything_;
            continue;
        }
        if (!claim.alone) count_down(claims_, claim.name);
        if (const ListedDirectory* found_in = task.job.found_in.get()) {
            if (--found_in->unfinished == 0) {
                count_down(directories_, claim.directory);
                count_down(walked_, claim.directory);
            }
        } else {
            count_down(directories_, claim.directory);
        }
    }
    // Told under the lock: this thread may go on to wait for work.  A wait
    // for room in the queue is told once there is room for a batch.
    if (dispatcher_waits_ && (!room_only_ || unfinished_ + batch_ <= queue_limit_))
        done_.notify_all();
}

namespace {

/// The order of the heap of tasks ahead: the one wanted first on top.
bool wanted_later(const std::shared_ptr<AheadTask>& one, const std::shared_ptr<AheadTask>& other) {
    return other->order < one->order;
}

}  // namespace

std::shared_ptr<AheadTask> Workers::next_ahead() {
    if (ahead_taken_ >= ahead_limit_) return nullptr;
    while (!ahead_.empty()) {
        std::pop_heap(ahead_.begin(), ahead_.end(), wanted_later);
        std::shared_ptr<AheadTask> task = std::move(ahead_.back());
        ahead_.pop_back();
        // Skipped: those the dispatching thread took itself, or dropped.
        if (task->state_ != AheadTask::State::queued || task->dropped_) continue;
        --ahead_queued_;
        task->state_ = AheadTask::State::running;
        task->by_worker_ = true;
        ++ahead_taken_;
        return task;
    }
    return nullptr;
}

bool Workers::work_for_idle() {
    const bool ahead = ahead_queued_ > 0 && ahead_taken_ < ahead_limit_;
    ahead_waits_.store(ahead, std::memory_order_relaxed);
    return idle_ > 0 && (ahead || queued_ > 0);
}

void Workers::wake_for_work() {
    if (work_for_idle()) work_.notify_one();
}

void Workers::run_ahead_waiting() {
    if (!ahead_waits_.load(std::memory_order_relaxed)) return;
    std::shared_ptr<AheadTask> task;
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        task = next_ahead();
        wake = work_for_idle();
    }
    if (wake) work_.notify_one();
    run_ahead(std::move(task));
}

void Workers::push_ahead(std::vector<std::shared_ptr<AheadTask>>& tasks) {
    for (std::shared_ptr<AheadTask>& task : tasks) {
        ++ahead_queued_;
        ahead_.push_back(std::move(task));
        std::push_heap(ahead_.begin(), ahead_.end(), wanted_later);
    }
    tasks.clear();
}

void Workers::hand_ahead(std::vector<std::shared_ptr<AheadTask>>& tasks) {
    if (tasks.empty()) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    push_ahead(tasks);
    wake_for_work();
}

void Workers::run_ahead(std::shared_ptr<AheadTask> task) {
    std::vector<std::shared_ptr<AheadTask>> next;
    for (size_t run = 1; task; ++run) {
        bool failed = false;
        try {
            task->run(next);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (!exception_) exception_ = std::current_exception();
            broken_.store(true);
            failed = true;
        }
        std::unique_lock<std::mutex> hold(mutex_);
        task->state_ = AheadTask::State::done;
        if (task->dropped_) {
            --ahead_taken_;
        } else if (!failed) {
            push_ahead(next);
        }
        // Released outside the lock: it may be the last hold of a dropped
        // task.
        std::shared_ptr<AheadTask> finished = std::exchange(task, nullptr);
        if (!failed && run < ahead_chain_) task = next_ahead();
        const bool tell = dispatcher_waits_;
        const bool wake = work_for_idle();
        hold.unlock();
        // Told once the lock is given up, so that the woken need not wait
        // for it.
        if (tell) done_.notify_all();
        if (wake) work_.notify_one();
        next.clear();
        finished.reset();
    }
}

void Workers::run_own(AheadTask& task) {
    std::vector<std::shared_ptr<AheadTask>> next;
    task.run(next);
    std::unique_lock<std::mutex> hold(mutex_);
    task.state_ = AheadTask::State::done;
    if (!task.dropped_) push_ahead(next);
    const bool wake = work_for_idle();
    hold.unlock();
    if (wake) work_.notify_one();
}

void Workers::await(AheadTask& task) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (task.state_ == AheadTask::State::queued) {
        --ahead_queued_;
        task.state_ = AheadTask::State::running;
        wake_for_work();
        hold.unlock();
        run_own(task);
        return;
    }
    wait_until(hold, [&] { return task.state_ == AheadTask::State::done; });
    if (task.by_worker_) {
        --ahead_taken_;
        wake_for_work();
    }
}

bool Workers::drop(AheadTask& task) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (task.state_ == AheadTask::State::queued && !task.dropped_) {
        --ahead_queued_;
        wake_for_work();
    }
    task.dropped_ = true;
    if (task.state_ != AheadTask::State::done) return false;
    if (task.by_worker_) {
        --ahead_taken_;
        wake_for_work();
    }
    return true;
}

bool Workers::Busy::contains(uint64_t device, uint64_t inode) const {
    return everything || std::binary_search(directories.begin(), directories.end(),
                                            Claim::directory_of(device, inode));
}

Workers::Busy Workers::busy() const {
    Busy busy;
    const std::lock_guard<std::mutex> hold(mutex_);
    busy.everything = everything_ > 0;
    busy.directories.reserve(directories_.size());
    for (const auto& [directory, count] : directories_) busy.directories.push_back(directory);
    std::sort(busy.directories.begin(), busy.directories.end());
    return busy;
}

bool Workers::take_next(std::vector<Task>& taken, ops::Outcome outcome,
                        std::shared_ptr<AheadTask>& ahead) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The tasks finished are given back as the next are taken, under one
    // hold of the lock.
    if (!taken.empty()) {
        done(taken, outcome);
        taken.clear();
    }
    for (;;) {
        if (abandon_) return false;
        // Work ahead first: the dispatching thread waits for it.
        ahead = next_ahead();
        if (ahead) {
            const bool wake = work_for_idle();
            hold.unlock();
            if (wake) work_.notify_one();
            return true;
        }
        if (queued_ > 0) break;
        if (ending_) return false;
        ++idle_;
        work_.wait(hold);
        --idle_;
    }
    // While many wait, a few at a time (one after another in the queue), so
    // that the lock is taken less often.
    const size_t take = std::clamp(queued_ / (2 * size_t(count_)), size_t(1), size_t(16));
    for (size_t i = 0; i < take; ++i) {
        taken.push_back(std::move(queue_[queue_first_]));
        queue_first_ = (queue_first_ + 1) % queue_limit_;
        --queued_;
    }
    const bool wake = work_for_idle();
    hold.unlock();
    if (wake) work_.notify_one();
    return true;
}

void Workers::work() {
    // The program's first thread takes the ending signals; this one sees
    // them through host::interrupted().
    host::hold_ending_signals();
    PlaceSink sink(output_);
    report::Reporter report(report_.program(), report_.verbosity(), report_.cp932(), sink);
    OrderedPrompt prompt(sink);
    lzh::DosClock clock(zone_);
    JobPlace place;
    std::vector<Task> taken;
    std::shared_ptr<AheadTask> ahead;
    ops::Outcome outcome = ops::Outcome::done;
    while (take_next(taken, outcome, ahead)) {
        outcome = ops::Outcome::done;
        if (ahead) {
            run_ahead(std::move(ahead));
            continue;
        }
        for (Task& task : taken) {
            // The walk waits for the listings ahead, the archives taken
            // can wait.
            run_ahead_waiting();
            sink.begin(task.ticket);
            // As in the sequential run, no archive is begun once an ending
            // signal came or the output failed; the one at hand is finished.
            ops::Outcome result = ops::Outcome::failed;
            if (!broken_.load() && host::interrupted() == 0 && !output_.failed()) {
                try {
                    result = run_job(task.job, options_, report, prompt, clock, leftovers_, place);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(mutex_);
                    if (!exception_) exception_ = std::current_exception();
                    broken_.store(true);
                }
            }
            // Taken after every job, so that a change is never carried over.
            sink.complete(path_result(result, report.take_change()));
            outcome = ops::combine(outcome, result);
        }
        sink.settle();
    }
}

}  // namespace driver
