// The threads that work on archives side by side (-j), and what keeps their
// work as the sequential run would do it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "driver/job.h"
#include "driver/ordered_output.h"
#include "host/host.h"
#include "ops/context.h"
#include "ops/journal.h"
#include "ops/outcome.h"

namespace driver {

/// What a job may touch besides its archive: the files written beside it
/// (.BAK, .MAC, .000, temporary files, the journal, the plain archive of a
/// self-extracting one) share its directory and its name's stem.  Two jobs
/// with one claim are never worked on at once.  A claim on everything is
/// for a path whose file is not known before its work begins.
struct Claim {
    /// The directory (device and inode) and the name's stem (less its
    /// extension, upper case, cut short), as hashes: two claims that differ
    /// and hash alike only make two jobs wait for each other.
    uint64_t directory = 0;
    uint64_t name = 0;
    bool everything = false;
    /// Of an archive found in a walk whose listing holds no other archive
    /// with this claim: no other job can have it then (the directory was
    /// listed once no earlier job was at work there, a walk lists it once,
    /// and a later job waits for the walk's jobs in the directory).
    bool alone = false;

    /// The hash of a directory's identity.
    static uint64_t directory_of(uint64_t device, uint64_t inode);

    /// The claim of a file named name in the directory (device, inode).
    static Claim of(uint64_t device, uint64_t inode, const std::string& name);
    static Claim all() {
        Claim claim;
        claim.everything = true;
        return claim;
    }
};

/// Work done ahead of its turn for the dispatching thread (the listing of a
/// directory that a walk is going to reach): by an idle worker before any
/// archive, or by the dispatching thread itself when it gets there first.
class AheadTask {
public:
    AheadTask() = default;
    virtual ~AheadTask() = default;
    AheadTask(const AheadTask&) = delete;
    AheadTask& operator=(const AheadTask&) = delete;

    /// Does the work, on whichever thread takes it; the work it leads to
    /// (the directories below) goes to next.
    virtual void run(std::vector<std::shared_ptr<AheadTask>>& next) = 0;

    /// When the dispatching thread wants it: the tasks are taken in the
    /// order of these sequences (the places of a directory's entries on
    /// the way from the walk's first directory to it, compared as words).
    std::vector<uint32_t> order;

private:
    friend class Workers;
    enum class State { queued, running, done };
    State state_ = State::queued;  ///< under the workers' lock
    bool by_worker_ = false;       ///< taken by a worker
    bool dropped_ = false;         ///< no longer wanted
};

/// N threads working on the jobs handed to them, in the order they were
/// handed: each job's messages are kept in a place of the ordered output
/// reserved when it was handed over, its questions are asked once every
/// earlier place is written.  The threads hold the ending signals back
/// (the program's first thread takes them); once an ending signal came or
/// the output failed, a job not yet begun is left undone.
class Workers {
public:
    Workers(int count, const ops::Options& options, const report::Reporter& report,
            const host::Zone& zone, ops::Leftovers& leftovers, OrderedOutput& output);
    /// Leaves the jobs not begun undone and waits for the threads.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    /// Hands a job over, once no earlier job with the same claim is still
    /// at work and there is room in the queue; directory: what the progress
    /// line shows for it.
    void submit(ArchiveJob job, const Claim& claim, std::string directory);
    /// Hands over the jobs submitted and not yet handed over (they are
    /// handed over in batches, so that the threads are woken once a batch).
    void flush();
    /// Waits until no job at work has the claim (or one on everything).
    void wait_for(const Claim& claim);
    /// Waits until no job in the directory is at work.
    void wait_for_directory(uint64_t device, uint64_t inode);
    /// Waits until every job handed over is done.
    void wait_all();
    /// Waits for every job, ends the threads and gives the jobs' outcomes,
    /// combined; an exception a job met (no memory) is thrown here.
    ops::Outcome finish();
    /// True once a job met an exception: no further job is begun.
    bool broken() const;

    /// Hands work ahead; a few such tasks at a time are at work or done and
    /// not yet awaited, the ones wanted first taken first.
    void hand_ahead(std::vector<std::shared_ptr<AheadTask>>& tasks);
    /// Returns once the task's work is done: at once by this thread when no
    /// worker has begun it (the work it leads to is handed ahead in turn).
    /// A worker's exception leaves the task done and the workers broken().
    void await(AheadTask& task);
    /// The task's work is not wanted: true when it was done already, and so
    /// handed ahead the work it led to, which the caller drops in turn.
    bool drop(AheadTask& task);
    /// The directories where jobs are at work now (for a walk about to
    /// begin: no job it does not wait for begins there until it ends).
    struct Busy {
        bool everything = false;
        std::vector<uint64_t> directories;  ///< Claim::directory hashes, sorted
        bool contains(uint64_t device, uint64_t inode) const;
    };
    Busy busy() const;

private:
    struct Task {
        ArchiveJob job;
        Claim claim;
        OrderedOutput::Ticket ticket;
    };
    void work();
    /// Tasks taken together are done: their claims end (mutex_ held).
    void done(const std::vector<Task>& tasks, ops::Outcome outcome);
    /// Gives back the tasks taken (done with outcome) and waits for the
    /// next: archive tasks (taken), or a task ahead (ahead); false when the
    /// work ends.
    bool take_next(std::vector<Task>& taken, ops::Outcome outcome,
                   std::shared_ptr<AheadTask>& ahead);
    /// A task ahead that a worker may take now, removed from the stack
    /// (mutex_ held); null for none.
    std::shared_ptr<AheadTask> next_ahead();
    /// Runs a task ahead that this worker took, and the next ones as long
    /// as they wait (ahead_chain_ at most): each is done once run, and the
    /// next taken under the same hold of the lock.  The work each leads to
    /// is handed ahead unless it was dropped meanwhile.
    void run_ahead(std::shared_ptr<AheadTask> task);
    /// Runs a task ahead that the dispatching thread took itself.
    void run_own(AheadTask& task);
    /// Puts tasks among those waiting to be taken (mutex_ held).
    void push_ahead(std::vector<std::shared_ptr<AheadTask>>& tasks);
    /// True when an idle worker is to be woken for work it may take
    /// (mutex_ held).
    bool work_for_idle();
    /// Wakes an idle worker when there is work it may take (mutex_ held).
    void wake_for_work();
    /// Between two archives: runs a task ahead when one waits.
    void run_ahead_waiting();
    /// Waits on done_ until ready() (the dispatching thread only).
    template <class Ready>
    void wait_until(std::unique_lock<std::mutex>& hold, Ready ready);
    /// walked: the claim's job is on an archive found in a walk.
    bool conflicts(const Claim& claim, bool walked) const;

    const ops::Options& options_;
    const report::Reporter& report_;
    const host::Zone& zone_;
    ops::Leftovers& leftovers_;
    OrderedOutput& output_;
    const int count_;  ///< threads
    const size_t queue_limit_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  ///< a task came, or the end
    std::condition_variable done_;  ///< a task is done
    /// The tasks handed over and not yet taken, round (queue_limit_ places).
    std::vector<Task> queue_;
    size_t queue_first_ = 0;
    size_t queued_ = 0;
    std::vector<Task> pending_;  ///< submitted, not yet handed over (dispatching thread)
    static constexpr size_t batch_ = 64;
    bool ending_ = false;
    bool abandon_ = false;
    size_t unfinished_ = 0;                             ///< queued or at work
    size_t everything_ = 0;                             ///< unfinished with a claim on everything
    std::unordered_map<uint64_t, size_t> claims_;       ///< by Claim::name
    std::unordered_map<uint64_t, size_t> directories_;  ///< by Claim::directory
    /// The directories with unfinished jobs on a walk's archives (counted
    /// once per listed directory), by Claim::directory.
    std::unordered_map<uint64_t, size_t> walked_;
    size_t idle_ = 0;                ///< threads waiting for a task
    bool dispatcher_waits_ = false;  ///< the dispatching thread waits for a task done
    bool room_only_ = false;         ///< and only for room in the queue
    /// Tasks ahead not yet taken, a heap with the one wanted first on top;
    /// at most ahead_limit_ taken by workers and not yet awaited or
    /// dropped.
    std::vector<std::shared_ptr<AheadTask>> ahead_;
    size_t ahead_taken_ = 0;
    size_t ahead_queued_ = 0;  ///< in ahead_, neither taken nor dropped
    const size_t ahead_limit_;
    static constexpr size_t ahead_chain_ = 4;  ///< tasks ahead run one after another, at most
    /// A task ahead may be waiting to be taken (set under mutex_, read
    /// without it between archives).
    std::atomic<bool> ahead_waits_{false};
    ops::Outcome outcome_ = ops::Outcome::done;
    std::exception_ptr exception_;
    std::atomic<bool> broken_{false};  ///< exception_ is set
    std::vector<std::thread> threads_;
};

}  // namespace driver
