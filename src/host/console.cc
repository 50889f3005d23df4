// Answers from standard input: one key from a terminal without waiting for
// Enter, or one line from a pipe or file.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "host/host.h"

namespace host {

namespace {

// The terminal state to put back from a signal handler: the one place where
// the program keeps state outside a call, since a handler has no other way
// to reach it.
struct termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;

void restore_terminal() {
    if (terminal_changed) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_changed = 0;
    }
}

void on_signal(int number) {
    restore_terminal();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

/// The terminal in non-canonical mode without echo for the life of the
/// object; the old state comes back on every way out, signals included.
class RawTerminal {
public:
    RawTerminal() {
        if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        struct termios raw = saved_terminal;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        for (size_t i = 0; i < std::size(handled_signals); ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = on_signal;
            ::sigaction(handled_signals[i], &action, &old_actions_[i]);
        }
        terminal_changed = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RawTerminal() {
        if (!terminal_changed) return;
        restore_terminal();
        for (size_t i = 0; i < std::size(handled_signals); ++i)
            ::sigaction(handled_signals[i], &old_actions_[i], nullptr);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    struct sigaction old_actions_[std::size(handled_signals)];
};

int read_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

bool input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

bool interactive() { return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0; }

int read_key() {
    if (input_is_terminal()) {
        RawTerminal raw;
        return read_byte();
    }
    // A line of a pipe or file is one answer: its first byte counts, the
    // rest of it (the newline of `yes`, say) is read and dropped.
    const int first = read_byte();
    for (int c = first; c != -1 && c != '\n';) c = read_byte();
    return first;
}

}  // namespace host
