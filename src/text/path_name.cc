/*
 * Cuts path names apart with byte scans: file_extension searches only the part base_name returns,
 * and has_extension compares that result without regard to case, while strip_extension repeats
 * base_name's separator test on indexes, so the two loops must change together.
 */
#include "text/path_name.h"

#include <cstring>

namespace text {

const char* base_name(const char* path) {
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    return start;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string file_extension(const std::string& path) {
    const char* dot = std::strrchr(base_name(path.c_str()), '.');
    return dot == nullptr ? std::string() : std::string(dot);
}

bool has_extension(const std::string& path, std::string_view extension) {
    return ascii_equal_ignoring_case(file_extension(path), extension);
}

std::string strip_extension(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':') start = i + 1;
    const size_t period = path.rfind('.');
    // The last dot may sit in a directory name: for DIR.X\FOO period is 3 and start is 6, so the
    // path comes back whole.
    if (period != std::string::npos && period >= start) return path.substr(0, period);
    return path;
}

}  // namespace text
