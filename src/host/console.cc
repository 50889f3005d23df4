// Answers from standard input: one key from a terminal without waiting for
// Enter, or one line from a pipe or file.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"

namespace host {

namespace {

/// The signals that end the program from the keyboard or from outside.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, number);
    return set;
}

/// The terminal in non-canonical mode without echo for the life of the
/// object.  The signals that would end the program are held back meanwhile,
/// so that the terminal is put back before one of them takes effect: the
/// key read watches for them (key()), and the destructor lets them through
/// once the terminal is as it was.
class RawTerminal {
public:
    RawTerminal() {
        const sigset_t ending = ending_signals();
        ::sigprocmask(SIG_BLOCK, &ending, &old_mask_);
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        struct termios raw = saved_;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    /// One byte, or -1 at the end of input or when an ending signal came
    /// (which takes effect when the object goes).
    int key() {
        const sigset_t ending = ending_signals();
        for (;;) {
            sigset_t pending;
            ::sigpending(&pending);
            for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                if (sigismember(&pending, number) && sigismember(&ending, number)) return -1;
            struct pollfd input = {STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&input, 1, 100);
            if (ready < 0 && errno != EINTR) return -1;
            if (interrupted() != 0) return -1;
            if (ready <= 0) continue;
            unsigned char c;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n == 1) return c;
            if (n < 0 && errno == EINTR) continue;
            return -1;
        }
    }

private:
    struct termios saved_ {};
    sigset_t old_mask_{};
    bool changed_ = false;
};

int read_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        // A signal that ends the program ends the question too.
        if (n < 0 && errno == EINTR && interrupted() == 0) continue;
        return -1;
    }
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

}  // namespace

bool interactive() { return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0; }

int terminal_rows() {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

bool error_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

int error_terminal_columns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int read_key() {
    if (input_is_terminal()) {
        RawTerminal raw;
        return raw.key();
    }
    // A line of a pipe or file is one answer: its first byte counts, the
    // rest of it (the newline of `yes`, say) is read and dropped.
    const int first = read_byte();
    for (int c = first; c != -1 && c != '\n';) c = read_byte();
    return first;
}

}  // namespace host
