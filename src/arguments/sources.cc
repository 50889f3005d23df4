#include "arguments/sources.h"

#include <cstdlib>

#include "host/host.h"

namespace arguments {

namespace {

const char* const config_names[] = {".stamper", "_stamper"};

/// Group or others may write.
constexpr unsigned writable_by_others = 022;

/// The directory named by HOME with a separator at its end; false when HOME
/// is not set (or empty, which names no directory).
bool home_directory(std::string& area, const std::optional<std::string>& home) {
    if (!home || home->empty()) return false;
    area = *home;
    char last = area.back();
    if (last != '/' && last != '\\') area += '/';
    return true;
}

/// The directory of the running program with a separator at its end: the
/// executable's own directory, else the directory part of the invocation
/// path; false when neither gives one.
bool program_directory(std::string& area, const char* invocation_path) {
    area = host::executable_directory();
    if (!area.empty()) return true;
    if (invocation_path == nullptr) return false;
    std::string path(invocation_path);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    area = path.substr(0, slash + 1);
    return true;
}

/// Whether a file of the current directory may add words to the run: a
/// directory shared with others, or a planted file, must not.  A link
/// counts only when the link and the file it names are both the user's.
bool trusted(const char* path) {
    const unsigned user = host::current_user();
    host::FileStatus entry;
    if (host::lstat(path, entry)) return false;
    if (entry.owner != user) return false;
    if (!entry.is_symlink) return (entry.mode & writable_by_others) == 0;
    host::FileStatus target;
    if (host::stat(path, target)) return false;
    return target.owner == user && (target.mode & writable_by_others) == 0;
}

/// Takes the first candidate of the directory that exists and, when
/// checked, is trusted; remembers the first one passed over.
bool try_directory(ConfigFile& config, const std::string& directory, bool checked) {
    for (const char* name : config_names) {
        std::string candidate = directory + name;
        if (!host::exists(candidate.c_str())) continue;
        if (checked && !trusted(candidate.c_str())) {
            if (config.passed_over.empty()) config.passed_over = candidate;
            continue;
        }
        config.word = "@" + candidate;
        return true;
    }
    return false;
}

}  // namespace

ConfigFile find_config_file(const char* invocation_path, const std::optional<std::string>& home) {
    ConfigFile config;
    std::string directory;
    if (home_directory(directory, home) && try_directory(config, directory, false)) return config;
    if (program_directory(directory, invocation_path) && try_directory(config, directory, false))
        return config;
    try_directory(config, std::string(), true);
    return config;
}

void report_passed_over(const ConfigFile& config, report::Reporter& report) {
    if (config.passed_over.empty()) return;
    report.err(report::Level::errors,
               "%s: %s\t : Configuration file not owned by you or writable by others; ignored.\n",
               report.program(), config.passed_over.c_str());
}

bool insert_environment_options(std::vector<std::string>& words,
                                const std::optional<std::string>& value) {
    if (!value) return false;
    for (std::string& word : split_words(value->c_str())) words.push_back(std::move(word));
    return true;
}

std::vector<std::string> split_words(const char* value) {
    std::vector<std::string> words;
    const char* p = value;
    while (*p == ' ') ++p;
    if (*p == '\0') return words;

    std::string word;
    bool in_word = true;
    char quote = '\0';
    while (*p != '\0') {
        char c = *p;
        if (c == '\\' && (p[1] == '\'' || p[1] == '"')) {
            word += p[1];
            p += 2;
            continue;
        }
        if (quote != '\0') {
            if (c == quote)
                quote = '\0';
            else
                word += c;
            ++p;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            ++p;
            continue;
        }
        if (c == ' ') {
            words.push_back(word);
            word.clear();
            while (*p == ' ') ++p;
            in_word = *p != '\0';
            continue;
        }
        word += c;
        ++p;
    }
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace arguments
