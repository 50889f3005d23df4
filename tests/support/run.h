// Runs the built program in a temporary directory and captures what it did.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

/// What one run gave.
struct Result {
    std::string out{};  ///< standard output, bytes
    std::string err{};  ///< standard error, bytes
    int status = -1;    ///< exit status 0-255, or -1 when killed by a signal
    int signal = 0;     ///< the signal that ended the program, or 0
};

/// How a standard stream reaches the program.
enum class Stream {
    pipe,         ///< the default: input given, output captured
    closed,       ///< the descriptor is closed when the program starts
    full,         ///< /dev/full: writes fail with ENOSPC (output only)
    broken_pipe,  ///< a pipe whose reading end is gone: writes fail with EPIPE
};

/// A run's settings.
struct Run {
    std::vector<std::string> args{};           ///< words after the program path
    std::map<std::string, std::string> env{};  ///< set in a clean environment
    std::vector<std::string> unset{};          ///< removed even from the defaults
    std::string input{};                       ///< standard input (a pipe)
    /// Called whenever standard error has grown, with all of it so far; what
    /// it returns is written to standard input, which then stays open until
    /// the program ends (for answers given only once a question was asked).
    std::function<std::string(const std::string&)> answer{};
    std::string program{};      ///< argv[0]; default: the built binary's path
    std::string executable{};   ///< file run; default: the built binary
    std::string cwd{};          ///< default: the test's directory
    long file_size_limit = -1;  ///< RLIMIT_FSIZE in bytes, when >= 0
    /// Runs the program as this user and group (from root only), -1: as the
    /// test runs.  See unprivileged_user().
    int user = -1;
    int group = -1;
    /// A guard against a hanging program, not a time limit to test: after
    /// this many seconds the program is killed (status -1) and err ends in
    /// "[killed: no end after N s]".  0: no guard.
    int timeout_seconds = 120;
    /// Standard input, output and error as the program finds them (what a
    /// stream set otherwise gives or takes is not used).
    Stream input_stream = Stream::pipe;
    Stream out_stream = Stream::pipe;
    Stream err_stream = Stream::pipe;
};

/// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_{};
};

/// Runs the program.  The default environment is TZ=JST-9, LANG=ja_JP.UTF-8,
/// HOME set to the run's directory, nothing else; env adds to it.
Result run(const Run& settings, const TempDir& dir);

/// What a run on a terminal gave.
struct TerminalResult {
    std::string output{};            ///< what the terminal showed
    std::string out{};               ///< standard output, when it was a pipe
    int status = -1;                 ///< exit status, -1 when ended by a signal
    int signal = 0;                  ///< the signal that ended it, or 0
    bool terminal_restored = false;  ///< the terminal's modes are as before the run
};

/// A run's settings on a terminal.
struct TerminalRun {
    std::vector<std::string> args{};  ///< words after the program path
    std::vector<std::string> keys{};  ///< typed one by one, each after a pause
    /// The terminal's size; when both are 0 it does not say (rows alone
    /// gives 80 columns).
    int rows = 0;
    int columns = 0;
    /// Standard output a pipe (TerminalResult::out) instead of the terminal.
    bool output_to_pipe = false;
};

/// Runs the program with a pseudo-terminal as its standard input, output
/// and error (and controlling terminal), typing each key after a pause.
/// Same environment as run().
TerminalResult run_on_terminal(const TerminalRun& settings, const TempDir& dir);
/// The same with standard output on the terminal; rows > 0 gives the
/// terminal that many lines, otherwise it does not say how many it has.
TerminalResult run_on_terminal(const std::vector<std::string>& args,
                               const std::vector<std::string>& keys, const TempDir& dir,
                               int rows = 0);

/// The lines that a terminal shows once it has been sent `output`, from the
/// first: a carriage return goes back to the line's start, a line feed to
/// the next line, any other character is written over what is there (a
/// character of East Asian width, U+1100 and above, over two columns).
/// Blanks at the end of a line are dropped, and so is an empty last line.
std::vector<std::string> screen_lines(const std::string& output);

/// Holds the exclusive lock (flock) on a file, as another run at work on it
/// would, from its making until release() or its end.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

/// Path of the built program.
std::string binary();

/// A user without privileges to run the program as, for the tests of
/// permissions: when the tests run as root, the uid and gid of "nobody"
/// (65534); otherwise -1, and the tests run as the user they run as.
/// Sets up nothing; the test gives the user access to its directory
/// (open_for_all).
int unprivileged_user();
int unprivileged_group();
/// True when the tests run as root.
bool running_as_root();
/// Lets every user into the directory and write there (mode 0777).
void open_for_all(const std::string& path);
/// Gives a file to a user (chown), for "a file of another user".
bool give_to(const std::string& path, int user, int group);
/// The permission bits of a file (st_mode & 07777), -1 when missing.
int mode_of(const std::string& path);
/// The owner of a file, -1 when missing.
int owner_of(const std::string& path);
/// The group of a file, -1 when missing.
int group_of(const std::string& path);
/// The number of names (hard links) of a file, 0 when missing.
int links_of(const std::string& path);
/// True when both paths name one file (device and inode).
bool same_file(const std::string& a, const std::string& b);
/// Extended attributes: set one (false when the file system refuses it),
/// and read one ("" and false when the file has none of that name).
bool set_xattr(const std::string& path, const std::string& name, const std::string& value);
bool get_xattr(const std::string& path, const std::string& name, std::string& value);
/// Writes a file, or renames one, in a directory given relative to base,
/// whose whole path may be longer than the system takes in one call (the
/// directories are opened one by one).
bool write_file_under(const std::string& base, const std::string& directory,
                      const std::string& name, const std::vector<uint8_t>& bytes);
bool rename_under(const std::string& base, const std::string& directory, const std::string& from,
                  const std::string& to);
/// True when the path is a symbolic link.
bool is_symlink(const std::string& path);
/// The calendar time of a local clock time in the zone, as the C library
/// sees it ("" for the host's own zone, TZ unset).
int64_t local_time_in(const std::string& zone, int year, int month, int day, int hour, int minute,
                      int second);

/// File times: whole seconds.
int64_t mtime(const std::string& path);
void set_mtime(const std::string& path, int64_t time);
bool exists(const std::string& path);

/// Local calendar time in the run's zone (JST-9) for test expectations.
int64_t jst(int year, int month, int day, int hour, int minute, int second);

/// Runs a shell command (for peers such as jlha, lhasa, bsdtar): output and status.
/// "/bin/sh -c command" in cwd, with the test's environment but TZ=JST-9,
/// standard input empty; out and err are captured separately.
Result shell(const std::string& command, const std::string& cwd);

/// True when a command is on PATH.
bool have(const std::string& command);

/// Small file-system helpers, so that tests need no system headers.
/// How many times part occurs in text (overlapping occurrences counted).
size_t occurrences(const std::string& text, const std::string& part);

bool make_dir(const std::string& path);  ///< mode 0755
bool make_symlink(const std::string& target, const std::string& path);
bool make_hard_link(const std::string& existing, const std::string& path);
bool set_mode(const std::string& path, int mode);            ///< chmod
std::vector<std::string> list_dir(const std::string& path);  ///< sorted, without . and ..

}  // namespace e2e
