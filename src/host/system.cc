// Errors, file status, names, directories, time, locale and process exit.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <libintl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/host.h"
#include "host/internal.h"

namespace host {

// ---------------------------------------------------------------- errors

int dos_error_number(Error error) {
    switch (error.value()) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EINVAL: return 19;
        case E2BIG: return 20;
        case ENOEXEC: return 21;
        case EXDEV: return 22;
        case EDOM: return 33;
        case ERANGE: return 34;
        case EEXIST:
        case ENOTEMPTY: return 35;
        case ENODEV:
        case ENXIO: return 15;
        default: return -1;
    }
}

std::string system_error_text(Error error) {
    // strerror_r, for threads beside each other (GNU's returns the text).
    char buffer[256];
    return ::strerror_r(error.value(), buffer, sizeof buffer);
}

Error error_is_directory() { return Error(EISDIR); }
Error error_invalid() { return Error(EINVAL); }
Error error_special() { return Error(ENXIO); }
Error error_timed_out() { return Error(ETIMEDOUT); }
Error error_exists() { return Error(EEXIST); }

// ------------------------------------------------------------ file status

void fill_status(FileStatus& status, const struct stat* st) {
    status.is_directory = S_ISDIR(st->st_mode);
    status.is_regular = S_ISREG(st->st_mode);
    status.is_symlink = S_ISLNK(st->st_mode);
    status.mtime = int64_t(st->st_mtim.tv_sec);
    status.mtime_nsec = int64_t(st->st_mtim.tv_nsec);
    status.atime = int64_t(st->st_atim.tv_sec);
    status.atime_nsec = int64_t(st->st_atim.tv_nsec);
    status.ctime = int64_t(st->st_ctim.tv_sec);
    status.ctime_nsec = int64_t(st->st_ctim.tv_nsec);
    status.size = int64_t(st->st_size);
    status.device = uint64_t(st->st_dev);
    status.inode = uint64_t(st->st_ino);
    status.mode = unsigned(st->st_mode & 07777);
    status.owner = unsigned(st->st_uid);
    status.group = unsigned(st->st_gid);
    status.links = unsigned(st->st_nlink);
}

Error stat(const char* path, FileStatus& status) {
    struct stat st;
    const At place = at(path);
    if (::fstatat(place.dir, place.name, &st, 0) != 0) return Error(errno);
    fill_status(status, &st);
    return Error();
}

Error lstat(const char* path, FileStatus& status) {
    struct stat st;
    const At place = at(path);
    if (::fstatat(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Error(errno);
    fill_status(status, &st);
    return Error();
}

bool exists(const char* path) {
    struct stat st;
    const At place = at(path);
    return ::fstatat(place.dir, place.name, &st, 0) == 0;
}

Error remove(const char* path) {
    const At place = at(path);
    return ::unlinkat(place.dir, place.name, 0) == 0 ? Error() : Error(errno);
}

Error rename(const char* old_path, const char* new_path) {
    const At from = at(old_path);
    const At to = at(new_path);
    return ::renameat(from.dir, from.name, to.dir, to.name) == 0 ? Error() : Error(errno);
}

Error set_file_time(const char* path, int64_t time) {
    struct timespec times[2];
    times[0].tv_sec = time_t(time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // An entry of a walked directory is timed as it is, never through a
    // link that took its place.
    const At place = at(path);
    return ::utimensat(place.dir, place.name, times, place.anchored ? AT_SYMLINK_NOFOLLOW : 0) == 0
               ? Error()
               : Error(errno);
}

Error set_file_times(const char* path, const FileStatus& like) {
    struct timespec times[2];
    times[0].tv_sec = time_t(like.atime);
    times[0].tv_nsec = long(like.atime_nsec);
    times[1].tv_sec = time_t(like.mtime);
    times[1].tv_nsec = long(like.mtime_nsec);
    const At place = at(path);
    return ::utimensat(place.dir, place.name, times, place.anchored ? AT_SYMLINK_NOFOLLOW : 0) == 0
               ? Error()
               : Error(errno);
}

Error resolve_links(const std::string& path, std::string& resolved) {
    std::string current = path;
    // As many steps as the system follows itself before it says ELOOP.
    for (int step = 0; step < 40; ++step) {
        struct stat st;
        const At place = at(current.c_str());
        if (::fstatat(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Error(errno);
        if (!S_ISLNK(st.st_mode)) {
            resolved = current;
            return Error();
        }
        std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlinkat(place.dir, place.name, target.data(), target.size());
        if (n < 0) return Error(errno);
        if (size_t(n) >= target.size()) return Error(ENAMETOOLONG);
        target.resize(size_t(n));
        if (!target.empty() && target[0] == '/') {
            current = target;
        } else {
            const size_t slash = current.rfind('/');
            current.resize(slash == std::string::npos ? 0 : slash + 1);
            current += target;
        }
    }
    return Error(ELOOP);
}

std::string canonical_path(const char* path) {
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void sync_directory(const std::string& directory) {
    const At place = at(directory.c_str());
    if (place.anchored && std::strcmp(place.name, ".") == 0) {
        ::fsync(place.dir);
        return;
    }
    int fd = ::openat(place.dir, place.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void sync_directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    sync_directory(slash == std::string::npos ? std::string(".")
                   : slash == 0               ? std::string("/")
                                              : path.substr(0, slash));
}

bool running_as_root() { return ::geteuid() == 0; }

unsigned current_user() { return unsigned(::geteuid()); }

Error may_change(const char* path, const FileStatus& status) {
    if (status.owner == unsigned(::geteuid())) return Error();
    const At place = at(path);
    return ::faccessat(place.dir, place.name, W_OK, AT_EACCESS) == 0 ? Error() : Error(errno);
}

size_t path_limit() { return PATH_MAX - 1; }

// ------------------------------------------------------------- directories

Error list_directory(const char* path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    // The empty directory is the root.
    const At place = at(path[0] == '\0' ? "/" : path);
    const int fd = ::openat(place.dir, place.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error(errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const Error e(errno);
        ::close(fd);
        return e;
    }
    // Entries whose kind the listing does not tell are looked up.
    while (struct dirent* entry = ::readdir(dir)) {
        DirectoryEntry item;
        item.name = entry->d_name;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        if (type == DT_DIR) {
            item.is_directory = true;
        } else if (type == DT_LNK) {
            item.is_symlink = true;
            item.is_directory = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return Error();
}

// ------------------------------------------------------------------ time

namespace {

/// Counts the Zone objects made, so that the days kept for one are never
/// taken for another's.
std::atomic<uint64_t> zone_generations{0};

/// The offset of a calendar time, from the C library.  localtime_r reads
/// the zone the first time only (tzset), unlike mktime, which looks at TZ
/// and the zone file again on every call.
Zone::Offset library_offset(int64_t time) {
    const time_t t = time_t(time);
    struct tm broken;
    Zone::Offset offset;
    if (::localtime_r(&t, &broken) == nullptr) return offset;
    offset.east = int32_t(broken.tm_gmtoff);
    offset.summer = broken.tm_isdst > 0;
    return offset;
}

constexpr int64_t day_seconds = 86400;
/// Times further from 1970 than this (some 34,000 years) are asked of the
/// C library each time.
constexpr int64_t kept_span = int64_t{1} << 40;

/// The offsets of one UTC day.
struct ZoneDay {
    int32_t day = 0;     ///< days since 1970-01-01 (the kept span fits)
    int32_t change = 0;  ///< the second of the day that `after` begins with (a day's length: none)
    Zone::Offset before;
    Zone::Offset after;
    bool filled = false;
};

/// The days kept on this thread, for the Zone object of `generation`: a
/// few pages (each thread of a run has them), which a run over many
/// archives of a few years fills.
struct ZoneDays {
    uint64_t generation = 0;
    std::array<ZoneDay, 256> slots{};
};
thread_local ZoneDays zone_days;

void fill_day(ZoneDay& slot, int64_t day) {
    const int64_t start = day * day_seconds;
    const int64_t last = start + day_seconds - 1;
    slot.day = int32_t(day);
    slot.filled = true;
    slot.before = library_offset(start);
    slot.after = library_offset(last);
    if (slot.after == slot.before) {
        slot.change = int32_t(day_seconds);
        return;
    }
    // The day holds one change: the first second with the offset after it.
    int64_t low = start;  // before the change
    int64_t high = last;  // after it
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        const Zone::Offset at = library_offset(middle);
        if (at == slot.before) {
            low = middle;
        } else {
            high = middle;
            slot.after = at;
        }
    }
    slot.change = int32_t(high - start);
}

}  // namespace

Zone::Zone(const std::optional<std::string>& tz)
    : generation_(zone_generations.fetch_add(1, std::memory_order_relaxed) + 1) {
    // The C library takes the zone from TZ only.
    if (tz)
        ::setenv("TZ", tz->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Zone::Offset Zone::offset_at(int64_t time) const {
    if (time >= kept_span || time <= -kept_span) return library_offset(time);
    ZoneDays& days = zone_days;
    if (days.generation != generation_) {
        // The first zone of the thread finds the slots empty already.
        if (days.generation != 0) days.slots.fill(ZoneDay{});
        days.generation = generation_;
    }
    const int64_t day = time >= 0 ? time / day_seconds : -((-time - 1) / day_seconds) - 1;
    ZoneDay& slot = days.slots[size_t(uint64_t(day) % days.slots.size())];
    if (!slot.filled || slot.day != day) fill_day(slot, day);
    return time - day * day_seconds < slot.change ? slot.before : slot.after;
}

LocalTime local_time(int64_t time) {
    time_t t = time_t(time);
    struct tm broken;
    LocalTime local;
    if (::localtime_r(&t, &broken) == nullptr) return local;
    local.year = broken.tm_year;
    local.month = broken.tm_mon;
    local.day = broken.tm_mday;
    local.hour = broken.tm_hour;
    local.minute = broken.tm_min;
    local.second = broken.tm_sec;
    return local;
}

int64_t now() { return int64_t(::time(nullptr)); }

int64_t monotonic_milliseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + int64_t(now.tv_nsec / 1000000);
}

// ------------------------------------------------------- text and locale

bool shift_jis_locale() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    if (locale == nullptr) return false;
    const char* dot = std::strchr(locale, '.');
    if (dot == nullptr) return false;
    std::string codeset;
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
        char c = *p;
        if (c == '-' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        codeset += c;
    }
    return codeset == "sjis" || codeset == "shiftjis" || codeset == "cp932" ||
           codeset == "windows31j";
}

std::string to_cp932(std::string_view utf8) {
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open() fails with (iconv_t)-1
    if (cd == iconv_t(-1)) return std::string(utf8);
    std::string input(utf8);
    size_t in_left = input.size();
    char* in = input.data();
    std::string buffer(in_left * 2 + 4, '\0');
    char* out = buffer.data();
    size_t out_left = buffer.size();
    while (in_left > 0) {
        if (::iconv(cd, &in, &in_left, &out, &out_left) == size_t(-1)) {
            if (errno == E2BIG) break;
            // A character without a CP932 form is written as '?'.
            ++in;
            --in_left;
            if (out_left > 0) {
                *out++ = '?';
                --out_left;
            }
        }
    }
    buffer.resize(buffer.size() - out_left);
    ::iconv_close(cd);
    return buffer;
}

namespace {

/// The locale name that decides the messages: the first non-empty of
/// LC_ALL, LC_MESSAGES, LANG.
const char* messages_locale_name() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

void init_messages(const char* domain, const std::string& locale_directory) {
    const bool ctype_set = std::setlocale(LC_CTYPE, "") != nullptr;
    if (std::setlocale(LC_MESSAGES, "") == nullptr) {
        // The locale is not generated on this machine (a ja_JP.SJIS, say):
        // its language still picks the catalog, through LANGUAGE, which
        // gettext reads in any locale but C.
        const char* name = messages_locale_name();
        const std::string locale = name == nullptr ? std::string() : std::string(name);
        const std::string language = locale.substr(0, locale.find_first_of("_.@"));
        const char* chosen = std::getenv("LANGUAGE");
        if (!language.empty() && language != "C" && language != "POSIX" &&
            (chosen == nullptr || chosen[0] == '\0') &&
            std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr) {
            ::setenv("LANGUAGE", language.c_str(), 1);
            // The system's own texts (strerror) then come in that language
            // too, in UTF-8 where the locale asks for it.
            std::string codeset = locale.substr(std::min(locale.find('.'), locale.size()));
            codeset = codeset.substr(0, codeset.find('@'));
            for (char& c : codeset) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!ctype_set && (codeset == ".utf-8" || codeset == ".utf8"))
                std::setlocale(LC_CTYPE, "C.UTF-8");
        }
    }
    if (!locale_directory.empty()) ::bindtextdomain(domain, locale_directory.c_str());
    ::bind_textdomain_codeset(domain, "UTF-8");
    ::textdomain(domain);
}

const char* translate(const char* message) {
    if (message == nullptr || message[0] == '\0') return message;
    return ::gettext(message);
}

int processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

std::string executable_directory() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// ----------------------------------------------------------------- output

bool prepare_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so this one is the lowest
        // free one, which open() takes.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return true;
}

namespace {
FILE* stream_file(Stream stream) { return stream == Stream::out ? stdout : stderr; }

/// The error of a failed stdio call: errno, which the failed write set.
Error stdio_error() { return Error(errno != 0 ? errno : EIO); }
}  // namespace

Error write(Stream stream, std::string_view bytes) {
    if (bytes.empty()) return Error();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_file(stream)) == bytes.size())
        return Error();
    return stdio_error();
}

Error flush(Stream stream) {
    errno = 0;
    return std::fflush(stream_file(stream)) == 0 ? Error() : stdio_error();
}

void exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status & 0xFF);
}

}  // namespace host
