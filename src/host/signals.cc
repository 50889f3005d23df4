// The signals that end the program (SIGINT, SIGTERM, SIGHUP): caught, so
// that the archive at hand is finished or rolled back and temporary files
// are removed, and then the program ends by the same signal.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "host/host.h"

namespace host {

namespace {

// Read by every thread; a lock-free atomic may be stored by a handler.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int number) { caught.store(number, std::memory_order_relaxed); }

constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void catch_ending_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits (a key, a lock) comes back with EINTR.
    action.sa_flags = 0;
    for (int number : ending) {
        struct sigaction old {};
        // A signal ignored by the parent (nohup) stays ignored.
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(number, &action, nullptr);
    }
}

int interrupted() { return caught.load(std::memory_order_relaxed); }

void hold_ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : ending) sigaddset(&set, number);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void end_by_signal(int number) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

}  // namespace host
