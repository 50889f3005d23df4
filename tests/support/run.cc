// Running the built program (and peers) for tests, and file helpers.
#include "run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

// Starts child processes with prepared arguments, environment, directory and streams, and gathers
// their output and the way they ended. run fills a Spawn from its settings and fixed defaults,
// shell fills one for /bin/sh from the test's own environment, and both pass it to spawn, which
// forks, serves the pipes and reaps the child. run_on_terminal takes a path of its own: it gives
// the child a pseudo-terminal and types keys whenever the output pauses. Around these stand small
// wrappers for file system calls, and TempDir and LockHolder, which give up what they hold on
// destruction.
extern char** environ;

namespace e2e {
namespace {

struct Spawn {
    std::string executable;  // absolute path, or a name to look up in PATH
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value
    std::string cwd;
    std::string input;
    // Negative leaves the limit alone; 0 is a real limit.
    long file_size_limit = -1;
    // 0 waits without end.
    int timeout_seconds = 0;
    // Negative keeps the identity of the test; the group below is looked at only when a user is
    // given.
    int user = -1;
    int group = -1;
    Stream streams[3] = {Stream::pipe, Stream::pipe, Stream::pipe};
    // When set, it is called with all of standard error so far each time more arrives, and what it
    // returns is appended to the input. Standard input then stays open after the given input is
    // used up.
    std::function<std::string(const std::string&)> answer;
};

// An unset variable and an empty one look the same to the caller.
std::string parent_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string find_on_path(const std::string& command) {
    // A name with a slash is returned unchecked; if it cannot be run, the exec in the child
    // reports it.
    if (command.find('/') != std::string::npos) return command;
    std::string path = parent_env("PATH");
    size_t start = 0;
    // The comparison includes the end so that an empty last element is visited: "/bin:" yields
    // "/bin" and then "", which stands for the current directory.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir.append("/").append(command);
        struct stat st;
        // Directories usually carry the execute bit too, so access alone would accept one of the
        // same name.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// The child changes its directory before the exec, so a relative path has to be tied to the
// parent's directory beforehand.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

void close_quietly(int& fd) {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second call harmless, and the loop in spawn reads it as "this stream has
    // ended".
    fd = -1;
}

// Runs the child and collects everything it writes.  Pipes are read with
// poll, and the input is written in pieces as the child takes it, so large
// outputs and inputs cannot lock the two processes against each other.
Result spawn(const Spawn& s) {
    Result result;
    std::string executable = find_on_path(s.executable);
    if (executable.empty()) {
        // The status a shell gives for a command it cannot find.
        result.status = 127;
        result.err = "cannot find " + s.executable + "\n";
        return result;
    }
    executable = absolute(executable);

    // Both pointer arrays are built before the fork because the child may not allocate memory.
    // They borrow the strings of s, which outlive the call; execve does not write to them.
    std::vector<char*> argv;
    for (const std::string& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : s.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Writing to a child that has gone away must not kill the test.
    static const bool sigpipe_ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)sigpipe_ignored;

    // The fourth pipe reports a failed start. Its writing end closes by itself when the exec
    // succeeds, so the parent reads either an error number or the end of file.
    int in_pipe[2], out_pipe[2], err_pipe[2], exec_pipe[2];
    // Close-on-exec keeps these descriptors out of the new program; the copies made by dup2 at 0,
    // 1 and 2 do not inherit the flag.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno) + "\n";
        return result;
    }

    pid_t pid = ::fork();
    if (pid < 0) {
        result.err = std::string("fork: ") + std::strerror(errno) + "\n";
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1],
                       exec_pipe[0], exec_pipe[1]}) {
            ::close(fd);
        }
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.  A group of its own,
        // so that the guard below can end whatever the child started.
        ::setpgid(0, 0);
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The pipes are in place by now, and single streams are replaced on top of them.
        for (int fd = 0; fd < 3; ++fd) {
            switch (s.streams[fd]) {
                case Stream::pipe: break;
                case Stream::closed: ::close(fd); break;
                case Stream::full: {
                    const int full = ::open("/dev/full", O_WRONLY);
                    // open takes the lowest free number, which may be that of a stream closed just
                    // before. With stream 0 closed and stream 1 full it returns 0, which is copied
                    // to 1 and closed again, so 0 stays closed.
                    if (full >= 0 && full != fd) {
                        ::dup2(full, fd);
                        ::close(full);
                    }
                    break;
                }
                case Stream::broken_pipe: {
                    // The reading end is closed at once, so the first write of the program meets a
                    // pipe without a reader.
                    int broken[2];
                    if (::pipe(broken) == 0) {
                        ::close(broken[0]);
                        if (broken[1] != fd) {
                            ::dup2(broken[1], fd);
                            ::close(broken[1]);
                        }
                    }
                    break;
                }
            }
        }
        // Ignored signals stay ignored across an exec. The parent ignores SIGPIPE, so the default
        // is restored for the program under test; the signal mask is inherited likewise and is
        // cleared below.
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (s.file_size_limit >= 0) {
            // Past the limit the kernel sends SIGXFSZ, which would end the program. Ignored, it
            // leaves a write that fails with EFBIG, which the program can report.
            struct sigaction ign;
            std::memset(&ign, 0, sizeof ign);
            ign.sa_handler = SIG_IGN;
            ::sigaction(SIGXFSZ, &ign, nullptr);
            struct rlimit limit;
            limit.rlim_cur = static_cast<rlim_t>(s.file_size_limit);
            limit.rlim_max = static_cast<rlim_t>(s.file_size_limit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        int error = 0;
        if (s.user >= 0) {
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(s.group)) != 0 ||
                ::setuid(uid_t(s.user)) != 0)
                error = errno;
        }
        // After a failed change of user nothing is run, so the program cannot start with the wrong
        // rights. The chdir comes after the change and therefore needs a directory the new user
        // may enter.
        if (error != 0) {
        } else if (!s.cwd.empty() && ::chdir(s.cwd.c_str()) != 0) {
            error = errno;
        } else {
            ::execve(executable.c_str(), argv.data(), envp.data());
            error = errno;
        }
        // Reached only when the program was not started. _exit follows instead of exit, so that
        // the test's buffers and exit handlers are not run a second time in the child.
        ssize_t written = ::write(exec_pipe[1], &error, sizeof error);
        (void)written;
        ::_exit(127);
    }

    ::setpgid(pid, pid);  // as the child does, whichever comes first
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(exec_pipe[1]);
    // The writing end is made non-blocking: a large write then takes what fits and returns,
    // instead of waiting for a child that itself waits for its output to be read.
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);

    int exec_error = 0;
    // Waits until the child has either started the program or given up. The parent's copy of the
    // writing end must be closed before this, or the end of file would not come.
    ssize_t got = ::read(exec_pipe[0], &exec_error, sizeof exec_error);
    ::close(exec_pipe[0]);
    if (got != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;

    size_t input_done = 0;
    std::string input = s.input;
    // With nothing to send now or later, the child sees the end of its input at once.
    if (input.empty() && !s.answer) close_quietly(in_fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.timeout_seconds);
    bool killed = false;
    char buffer[65536];
    // The loop ends when both outputs are closed, not when the child exits, so output of processes
    // it left behind is collected as well.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int count = 0;
        // Positions in fds for this round; -1 marks a stream that is not polled.
        int out_at = -1, err_at = -1, in_at = -1;
        if (out_fd >= 0) out_at = count, fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) err_at = count, fds[count++] = {err_fd, POLLIN, 0};
        // Polled only while input is pending; an idle pipe is nearly always writable and would
        // keep the loop spinning.
        if (in_fd >= 0 && input_done < input.size())
            in_at = count, fds[count++] = {in_fd, POLLOUT, 0};
        int wait_ms = -1;
        if (s.timeout_seconds > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Clamped at zero because a negative value tells poll to wait without end.
            wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
        }
        int ready = ::poll(fds, static_cast<nfds_t>(count), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (killed) break;  // something outside the group still holds the pipes
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            // Two more seconds to read what is still in the pipes; a second expiry ends the loop.
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            close_quietly(in_fd);
            continue;
        }
        if (in_at >= 0 && fds[in_at].revents) {
            // The child closed its input before reading all of it, which is allowed and not
            // reported as an error.
            if (fds[in_at].revents & (POLLERR | POLLHUP)) {
                close_quietly(in_fd);
            } else {
                ssize_t n = ::write(in_fd, input.data() + input_done, input.size() - input_done);
                if (n > 0) input_done += static_cast<size_t>(n);
                // A full pipe or an interrupted call is tried again in a later round. When an
                // answer function is set, the end stays open, since more input may follow.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
                    (input_done == input.size() && !s.answer)) {
                    close_quietly(in_fd);
                }
            }
        }
        // Both outputs are treated alike. A hangup counts as an event too: the read then returns 0
        // and the stream is closed.
        for (auto [at, fd, text] :
             {std::tuple{out_at, &out_fd, &result.out}, std::tuple{err_at, &err_fd, &result.err}}) {
            if (at < 0 || !fds[at].revents) continue;
            ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, static_cast<size_t>(n));
                // The function gets the whole text and not just the new piece, so it has to keep
                // track of what it has answered already.
                if (s.answer && text == &result.err) input += s.answer(result.err);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close_quietly(*fd);
            }
        }
    }
    close_quietly(in_fd);
    close_quietly(out_fd);
    close_quietly(err_fd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else {
        // -1 cannot be an exit status, so callers can tell an end by signal from every status of a
        // program.
        result.status = -1;
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    // The status is already 127 from the child's _exit; the text tells this apart from a program
    // that returned 127 itself.
    if (exec_error != 0) {
        result.err += "cannot run " + executable + ": " + std::strerror(exec_error) + "\n";
    }
    if (killed) result.err += "[killed: no end after " + std::to_string(s.timeout_seconds) + " s]";
    return result;
}

void remove_tree(const std::string& path) {
    // lstat does not follow links, so a symbolic link is unlinked and its target left alone.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        // The mode was opened first because a directory without read or write permission could not
        // be listed or emptied. The contents go before the directory, which rmdir removes only
        // when empty.
        for (const std::string& name : list_dir(path))
            remove_tree(std::string(path).append("/").append(name));
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TempDir::TempDir() {
    std::string base = parent_env("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/stamper-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) std::abort();
    char resolved[PATH_MAX];
    // The resolved path is kept so that it equals what pwd prints in a child, even if the
    // temporary directory is reached through a link.
    path_ = ::realpath(name.data(), resolved) ? resolved : name.data();
}

TempDir::~TempDir() { remove_tree(path_); }

namespace {

/// True when a user who is neither the owner nor in the group may run the
/// file: every directory above it lets others through, and the file lets
/// them read and run it.
bool others_may_run(const std::string& path) {
    struct stat st;
    // Both bits are required: mode 0751 lets others run the file but not read it, and is refused.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
        return false;
    // Goes upward to the root: for /a/b/prog it looks at /a/b, /a and /. One directory without the
    // execute bit for others is enough to refuse.
    for (std::string directory = path; directory.size() > 1;) {
        const size_t slash = directory.rfind('/');
        directory = slash == 0 ? "/" : directory.substr(0, slash);
        if (::stat(directory.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (directory == "/") break;
    }
    return true;
}

/// A copy of a program with the message catalogs beside it, in a directory
/// every user can reach, for the runs as another user when the build tree
/// lies where that user cannot go (a clone in root's home, mode 0700).
/// Made once per program and test program, removed at its end.
class ReachableCopy {
public:
    explicit ReachableCopy(std::string original) : original_(std::move(original)) {}
    // Not copyable, since each object removes its directory on destruction.
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    const std::string& path() {
        if (!made_) {
            // Set before the work begins, so a failed copy is remembered and not tried again; path
            // then keeps returning the empty string.
            made_ = true;
            std::string base = parent_env("TMPDIR");
            if (base.empty()) base = "/tmp";
            std::string pattern = base + "/stamper-program-XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (::mkdtemp(name.data()) == nullptr) return program_;
            // mkdtemp creates the directory with mode 0700, so it is opened for other users next.
            // The name is stored first, and the destructor cleans up even after a failed copy.
            directory_ = name.data();
            ::chmod(directory_.c_str(), 0755);
            namespace fs = std::filesystem;
            const fs::path built(original_);
            std::error_code error;
            fs::copy_file(built, fs::path(directory_) / "stamper", error);
            if (!error && fs::exists(built.parent_path() / "locale"))
                fs::copy(built.parent_path() / "locale", fs::path(directory_) / "locale",
                         fs::copy_options::recursive, error);
            if (!error) {
                // Filled in only when the program and any catalogs have been copied, so a path
                // that is not empty names a complete copy.
                program_ = directory_ + "/stamper";
                // Readable and searchable by all, as an installed program is.
                for (const auto& entry : fs::recursive_directory_iterator(directory_, error))
                    ::chmod(entry.path().c_str(), 0755);
            }
        }
        return program_;
    }
    ~ReachableCopy() {
        if (!directory_.empty()) remove_tree(directory_);
    }

private:
    std::string original_;
    bool made_ = false;
    std::string directory_;
    std::string program_;  ///< empty when the copy could not be made
};

/// The copies made, by the path of the program copied.
std::map<std::string, std::unique_ptr<ReachableCopy>> reachable_copies;

const std::string& reachable_copy_of(const std::string& program) {
    // Indexing inserts an empty pointer for a new program. The object it later holds stays where
    // it is, so the reference returned by path remains valid as the map grows.
    std::unique_ptr<ReachableCopy>& copy = reachable_copies[program];
    if (!copy) copy = std::make_unique<ReachableCopy>(program);
    return copy->path();
}

}  // namespace

Result run(const Run& settings, const TempDir& dir) {
    // The environment is built from nothing, so the test's own variables do not leak in; PATH
    // alone is passed on. Values in settings replace the defaults, and the names to unset are
    // erased last, so a name given in both places ends up absent.
    std::map<std::string, std::string> env = {{"TZ", "JST-9"},
                                              {"LANG", "ja_JP.UTF-8"},
                                              {"HOME", dir.path()}};
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    for (const auto& [name, value] : settings.env) env[name] = value;
    for (const std::string& name : settings.unset) env.erase(name);

    Spawn s;
    s.executable = settings.executable.empty() ? binary() : settings.executable;
    // The name is chosen before the executable may be replaced by a copy, so the program still
    // sees its original path as argv[0].
    s.argv.push_back(settings.program.empty() ? s.executable : settings.program);
    // A bare name is left to the search in PATH; only a path that the other user cannot reach is
    // copied.
    if (settings.user >= 0 && s.executable.find('/') != std::string::npos &&
        !others_may_run(s.executable)) {
        const std::string& copy = reachable_copy_of(s.executable);
        if (copy.empty()) {
            Result result;
            result.err = "cannot copy " + s.executable + " to a place the user " +
                         std::to_string(settings.user) + " can reach\n";
            return result;
        }
        s.executable = copy;
    }
    s.argv.insert(s.argv.end(), settings.args.begin(), settings.args.end());
    for (const auto& [name, value] : env)
        s.env.push_back(std::string(name).append("=").append(value));
    s.cwd = settings.cwd.empty() ? dir.path() : settings.cwd;
    s.input = settings.input;
    s.answer = settings.answer;
    s.file_size_limit = settings.file_size_limit;
    s.timeout_seconds = settings.timeout_seconds;
    s.user = settings.user;
    s.group = settings.group;
    s.streams[0] = settings.input_stream;
    s.streams[1] = settings.out_stream;
    s.streams[2] = settings.err_stream;
    return spawn(s);
}

TerminalResult run_on_terminal(const std::vector<std::string>& args,
                               const std::vector<std::string>& keys, const TempDir& dir, int rows) {
    TerminalRun settings;
    settings.args = args;
    settings.keys = keys;
    settings.rows = rows;
    // Without rows no size is set at all, neither rows nor columns.
    if (rows > 0) settings.columns = 80;
    return run_on_terminal(settings, dir);
}

TerminalResult run_on_terminal(const TerminalRun& settings, const TempDir& dir) {
    TerminalResult result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
    const std::string slave_name = ::ptsname(master);
    // The parent keeps its own descriptor of the terminal's other side to the end. It holds the
    // terminal open after the child has gone, so the last output and the final settings can still
    // be read.
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Set before the fork, so the program finds the size from its first query on.
    if (settings.rows > 0 || settings.columns > 0) {
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(settings.rows);
        size.ws_col = static_cast<unsigned short>(settings.columns);
        ::ioctl(slave, TIOCSWINSZ, &size);
    }
    int out_pipe[2] = {-1, -1};
    if (settings.output_to_pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    struct termios before;
    ::tcgetattr(slave, &before);
    // A fixed environment that takes nothing from the test, not even PATH. The strings must stay
    // alive and unmoved, as envp points into them.
    std::vector<std::string> env = {"TZ=JST-9", "LANG=ja_JP.UTF-8", "HOME=" + dir.path(),
                                    "TERM=dumb"};
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = binary();
    std::vector<std::string> words = {program};
    words.insert(words.end(), settings.args.begin(), settings.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // After setsid the child has no controlling terminal. Taking this one makes /dev/tty lead
        // to it too, also when standard output goes to the pipe.
        const int tty = ::open(slave_name.c_str(), O_RDWR);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(tty, 0);
        ::dup2(settings.output_to_pipe ? out_pipe[1] : tty, 1);
        ::dup2(tty, 2);
        if (::chdir(dir.path().c_str()) == 0) ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // Otherwise the parent itself would hold the pipe open and never see its end.
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    // Collects output until it pauses: up to wait_ms for the first piece, then 50 ms after each
    // further one. Terminal text goes to result.output, piped standard output to result.out.
    auto drain = [&](int wait_ms) {
        for (;;) {
            pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
            const nfds_t count = out_pipe[0] >= 0 ? 2 : 1;
            if (::poll(fds, count, wait_ms) <= 0) return;
            char buffer[4096];
            if (fds[0].revents != 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) return;
                result.output.append(buffer, size_t(n));
            }
            if (count == 2 && fds[1].revents != 0) {
                const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
                if (n > 0) {
                    result.out.append(buffer, size_t(n));
                } else {
                    ::close(out_pipe[0]);
                    // A pipe at its end would be reported by every poll; with -1 only the terminal
                    // is watched from the next round on.
                    out_pipe[0] = -1;
                }
            }
            wait_ms = 50;
        }
    };
    for (const std::string& key : settings.keys) {
        // Each key is sent once the output has paused, or after 400 ms of silence, so that the
        // program has had time to show its question.
        drain(400);
        ssize_t written = ::write(master, key.data(), key.size());
        (void)written;
    }
    int status = 0;
    // A silent program gets about ten seconds, 100 rounds of 100 ms, before it is killed. Draining
    // in each round keeps it from blocking on a full terminal buffer.
    for (int tries = 0; tries < 100; ++tries) {
        drain(100);
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (tries == 99) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    // The child may have written between the last drain and its end.
    drain(50);
    if (out_pipe[0] >= 0) {
        // The rest of standard output, to its end.
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;)
            result.out.append(buffer, size_t(n));
        ::close(out_pipe[0]);
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    struct termios after;
    ::tcgetattr(slave, &after);
    // Compares the local and input flags and VMIN with the values from before the start; other
    // settings are not looked at.
    result.terminal_restored = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                               before.c_cc[VMIN] == after.c_cc[VMIN];
    ::close(slave);
    ::close(master);
    return result;
}

namespace {

/// The bytes of the UTF-8 character at `at` (1 for a stray byte) and
/// whether it is of East Asian width.
std::pair<size_t, bool> terminal_character(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte gives the length. 0x80 to 0xC1 cannot begin a valid sequence and fall to
    // length 1.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    // Lead bytes from 0xF5 on would lie beyond Unicode, and a sequence cut off by the end of the
    // text is taken byte by byte.
    if (lead >= 0xF5 || at + length > text.size()) return {1, false};
    // The mask keeps the payload of the lead byte. For E3 81 82 it is 0x7F >> 3 = 0x0F, leaving 3;
    // the two loop steps make 0xC1 and then 0x3042, which counts as wide.
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        // Only the lead byte is used up, so the byte that broke the sequence is examined afresh.
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return {1, false};
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // A single threshold instead of a width table: everything from U+1100 on takes two cells,
    // line-drawing characters included.
    return {length, code >= 0x1100};
}

}  // namespace

std::vector<std::string> screen_lines(const std::string& output) {
    // Each line a row of cells; the right half of a wide character is an
    // empty cell.
    std::vector<std::vector<std::string>> rows(1);
    size_t column = 0;
    // Writes one cell and fills any gap before it with blanks. Overwriting either half of a wide
    // character turns the other half into a blank, so the columns behind it do not shift.
    auto put = [&](size_t at, std::string cell) {
        std::vector<std::string>& row = rows.back();
        if (row.size() <= at) row.resize(at + 1, " ");
        // A wide character partly overwritten is gone as a whole.
        if (row[at].empty() && at > 0) row[at - 1] = " ";
        if (at + 1 < row.size() && row[at + 1].empty()) row[at + 1] = " ";
        row[at] = std::move(cell);
    };
    for (size_t at = 0; at < output.size();) {
        const char c = output[at];
        // Only the column goes back; the cells stay until overwritten, so "abc\rX" reads "Xbc".
        if (c == '\r') {
            column = 0;
            ++at;
            continue;
        }
        if (c == '\n') {
            rows.emplace_back();
            column = 0;
            ++at;
            continue;
        }
        const auto [length, wide] = terminal_character(output, at);
        put(column, output.substr(at, length));
        // The left half has to come first. Its put blanks the right half of an older wide
        // character there, so this second call finds no empty cell and leaves the new left half
        // alone.
        if (wide) put(column + 1, std::string());
        column += wide ? 2 : 1;
        at += length;
    }
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += cell;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing blanks are gone by now, so text that was erased by overwriting it with spaces
        // leaves no trace.
        lines.push_back(line);
    }
    // A final newline opens a row that holds nothing. Just that one is dropped; earlier empty
    // lines are kept.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

LockHolder::LockHolder(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Waits until any other holder lets go. The lock belongs to the open file, so closing the
    // descriptor gives it up, and close-on-exec keeps it from passing to started programs.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
}

LockHolder::~LockHolder() { release(); }

// May be called early and again by the destructor; the second call finds -1 and does nothing.
void LockHolder::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string binary() { return STAMPER_BINARY; }

bool running_as_root() { return ::geteuid() == 0; }

// Only root can change to another user. For everyone else -1 tells run to keep the identity, so
// tests can pass the result on without asking.
int unprivileged_user() { return running_as_root() ? 65534 : -1; }

int unprivileged_group() { return running_as_root() ? 65534 : -1; }

// Temporary directories start with mode 0700, so a run as another user needs this before it can
// work in one.
void open_for_all(const std::string& path) { ::chmod(path.c_str(), 0777); }

bool give_to(const std::string& path, int user, int group) {
    // Changes a symbolic link itself and not its target.
    return ::lchown(path.c_str(), uid_t(user), gid_t(group)) == 0;
}

int owner_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_uid);
}

int group_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_gid);
}

int links_of(const std::string& path) {
    struct stat st;
    // 0 means that the file is not there.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return int(st.st_nlink);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Device and inode together identify a file. Links are followed, so a symbolic link equals its
    // target, and a missing file equals nothing.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool set_xattr(const std::string& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

bool get_xattr(const std::string& path, const std::string& name, std::string& value) {
    value.clear();
    char buffer[4096];
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
    // A missing attribute and one longer than the buffer both give false with an empty value; an
    // attribute that exists but is empty gives true.
    if (n < 0) return false;
    value.assign(buffer, size_t(n));
    return true;
}

namespace {
/// The directory base/directory, opened component by component.
int open_under(const std::string& base, const std::string& directory) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    // One openat per component, so the joined path may be longer than a single call accepts. "a/b"
    // opens base, a, then b, closing each parent on the way. An empty directory returns base
    // itself, a failure -1, and the caller closes the result.
    while (fd >= 0 && start < directory.size()) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos) end = directory.size();
        const std::string part = directory.substr(start, end - start);
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        start = end + 1;
    }
    return fd;
}
}  // namespace

bool write_file_under(const std::string& base, const std::string& directory,
                      const std::string& name, const std::vector<uint8_t>& bytes) {
    const int dir = open_under(base, directory);
    if (dir < 0) return false;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0) return false;
    // A short write counts as a failure, as does an error that shows only at the close.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

bool rename_under(const std::string& base, const std::string& directory, const std::string& from,
                  const std::string& to) {
    const int dir = open_under(base, directory);
    if (dir < 0) return false;
    // Both names are taken relative to the same directory, so nothing moves out of it.
    const bool ok = ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
    ::close(dir);
    return ok;
}

bool is_symlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t local_time_in(const std::string& zone, int year, int month, int day, int hour, int minute,
                      int second) {
    const char* saved = std::getenv("TZ");
    // Copied, because changing the variable may invalidate the pointer. Afterwards saved only
    // tells whether TZ was set, so that unset and empty are restored as they were.
    const std::string old = saved ? saved : "";
    // An empty zone removes TZ and so selects the system's default. The change affects the whole
    // process until it is undone below, so no other thread may use local time meanwhile.
    if (zone.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Leaves it to mktime to find out whether summer time applies on that date.
    t.tm_isdst = -1;
    const int64_t result = static_cast<int64_t>(::mktime(&t));
    if (saved)
        ::setenv("TZ", old.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    return result;
}

int mode_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Keeps the permission, set-id and sticky bits and drops the file type.
    return int(st.st_mode & 07777);
}

int64_t mtime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtime);
}

void set_mtime(const std::string& path, int64_t time) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(time);
    times[0].tv_nsec = 0;
    // Access and modification time get the same whole second.
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat also finds a symbolic link whose target is missing.
    return ::lstat(path.c_str(), &st) == 0;
}

int64_t jst(int year, int month, int day, int hour, int minute, int second) {
    // POSIX counts zones westward, so "JST-9" is nine hours ahead of UTC.
    return local_time_in("JST-9", year, month, day, hour, minute, second);
}

Result shell(const std::string& command, const std::string& cwd) {
    Spawn s;
    s.executable = "/bin/sh";
    s.argv = {"/bin/sh", "-c", command};
    // Unlike run, this passes on the test's environment, which the peers may need. TZ is left out
    // of the copy and added once with a fixed value, so it cannot appear twice.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0) s.env.push_back(*e);
    }
    s.env.push_back("TZ=JST-9");
    s.cwd = cwd;
    s.timeout_seconds = 300;
    return spawn(s);
}

bool have(const std::string& command) {
    if (command.find('/') != std::string::npos) return ::access(command.c_str(), X_OK) == 0;
    return !find_on_path(command).empty();
}

bool make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool make_symlink(const std::string& target, const std::string& path) {
    return ::symlink(target.c_str(), path.c_str()) == 0;
}

bool make_hard_link(const std::string& existing, const std::string& path) {
    return ::link(existing.c_str(), path.c_str()) == 0;
}

bool set_mode(const std::string& path, int mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so the names are sorted for comparison. A directory that cannot
    // be opened looks like an empty one.
    std::sort(names.begin(), names.end());
    return names;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace e2e
