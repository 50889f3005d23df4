// Errors, file status, directories, time, locale and process exit.
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "host/host.h"
#include "host/internal.h"

namespace host {

namespace {
int last_errno = 0;
}

void record_error(int value) { last_errno = value; }

void clear_error() { last_errno = 0; }

int map_errno(int value) {
    switch (value) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
        case EMFILE: case ENFILE: return 4;
        case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EINVAL: return 19;
        case E2BIG: return 20;
        case ENOEXEC: return 21;
        case EXDEV: return 22;
        case EDOM: return 33;
        case ERANGE: return 34;
        case EEXIST: case ENOTEMPTY: return 35;
        case ENODEV: case ENXIO: return 15;
        default: return 0;
    }
}

int error_number() { return map_errno(last_errno); }

const char* error_text() { return std::strerror(last_errno); }

void fill_status(FileStatus& status, const struct stat* st) {
    status.is_directory = S_ISDIR(st->st_mode);
    status.is_regular = S_ISREG(st->st_mode);
    status.mtime = int64_t(st->st_mtim.tv_sec);
    status.size = int64_t(st->st_size);
}

bool stat(const char* path, FileStatus& status) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        record_error(errno);
        return false;
    }
    fill_status(status, &st);
    return true;
}

bool exists(const char* path) {
    FileStatus status;
    return stat(path, status);
}

bool remove(const char* path) {
    if (::unlink(path) != 0) {
        record_error(errno);
        return false;
    }
    return true;
}

bool rename(const char* old_path, const char* new_path) {
    if (::rename(old_path, new_path) != 0) {
        record_error(errno);
        return false;
    }
    return true;
}

bool list_directory(const char* path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path[0] == '\0' ? "/" : path);
    if (dir == nullptr) {
        record_error(errno);
        return false;
    }
    // Entries whose kind the listing does not tell are looked up by path;
    // the empty directory is the root.
    std::string prefix = path;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string child;
    while (struct dirent* entry = ::readdir(dir)) {
        DirectoryEntry item;
        item.name = entry->d_name;
        if (entry->d_type == DT_DIR) {
            item.is_directory = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            child = prefix + item.name;
            struct stat st;
            item.is_directory = ::stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}

// ------------------------------------------------------------------ time

void init_time_zone() {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) ::setenv("TZ", "JST-9", 1);
    ::tzset();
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

int64_t make_time(const LocalTime& local) {
    struct tm broken {};
    broken.tm_year = local.year;
    broken.tm_mon = local.month;
    broken.tm_mday = local.day;
    broken.tm_hour = local.hour;
    broken.tm_min = local.minute;
    broken.tm_sec = local.second;
    broken.tm_isdst = 0;
    return int64_t(::mktime(&broken));
}

int64_t now() { return int64_t(::time(nullptr)); }

// ------------------------------------------------------- text and locale

bool shift_jis_locale() {
    static int decided = -1;
    if (decided >= 0) return decided == 1;
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    decided = 0;
    if (locale != nullptr) {
        const char* dot = std::strchr(locale, '.');
        if (dot != nullptr) {
            std::string codeset;
            for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
                char c = *p;
                if (c == '-' || c == '_') continue;
                if (c >= 'A' && c <= 'Z') c = char(c + 32);
                codeset += c;
            }
            if (codeset == "sjis" || codeset == "shiftjis" || codeset == "cp932" ||
                codeset == "windows31j")
                decided = 1;
        }
    }
    return decided == 1;
}

const char* message_text(const char* utf8) {
    if (!shift_jis_locale()) return utf8;
    static std::map<std::string, std::string> converted;
    auto found = converted.find(utf8);
    if (found != converted.end()) return found->second.c_str();
    std::string result;
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) {
        result = utf8;
    } else {
        size_t in_left = std::strlen(utf8);
        char* in = const_cast<char*>(utf8);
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
        result = buffer;
    }
    return converted.emplace(utf8, std::move(result)).first->second.c_str();
}

std::string executable_directory() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

void exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status & 0xFF);
}

}  // namespace host

// ----------------------------------------------------------------- output

namespace {
void write_message(FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, host::message_text(format), args);
}
}  // namespace

void out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_message(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void out_buffered(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_message(stdout, format, args);
    va_end(args);
}

void flush_out() { std::fflush(stdout); }

void err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_message(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}
