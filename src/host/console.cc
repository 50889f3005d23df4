// One key from standard input without waiting for Enter.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "host/host.h"

namespace host {

namespace {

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
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = on_signal;
            ::sigaction(number, &action, &old_actions_[index(number)]);
        }
        terminal_changed = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RawTerminal() {
        if (!terminal_changed) return;
        restore_terminal();
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::sigaction(number, &old_actions_[index(number)], nullptr);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    static int index(int number) {
        switch (number) {
            case SIGINT: return 0;
            case SIGTERM: return 1;
            case SIGHUP: return 2;
            default: return 3;
        }
    }
    struct sigaction old_actions_[4];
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

int read_key() {
    if (::isatty(STDIN_FILENO)) {
        RawTerminal raw;
        return read_byte();
    }
    return read_byte();
}

}  // namespace host
