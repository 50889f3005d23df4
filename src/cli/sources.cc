/*
 * Gathers options from outside the command line. The search for a configuration file tries both
 * names in the home directory, then in the program's own, then as bare relative names, and stops
 * at the first that exists. The text of an environment variable is cut into words by a quote-aware
 * scanner and added at the end of the caller's list.
 */
#include "cli/sources.h"

#include <cstdlib>

#include "driver/settings.h"
#include "host/host.h"

namespace {

const char* const config_names[] = {".stamper", "_stamper"};

/// The directory named by HOME with a separator at its end; false when HOME
/// is not set (or empty, which names no directory).
bool home_directory(std::string& area) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    area = home;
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
    // Keeps the slash, since names are appended directly: "/opt/bin/prog" gives "/opt/bin/".
    area = path.substr(0, slash + 1);
    return true;
}

// The order of config_names decides when both files exist. result is written only on a hit.
bool try_directory(std::string& result, const std::string& directory) {
    for (const char* name : config_names) {
        std::string candidate = directory + name;
        if (host::exists(candidate.c_str())) {
            result = "@" + candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

int find_config_file(std::string& result, const char* invocation_path) {
    std::string directory;
    if (home_directory(directory) && try_directory(result, directory)) return 0;
    if (program_directory(directory, invocation_path) && try_directory(result, directory))
        return 0;
    if (try_directory(result, std::string())) return 0;
    return -1;
}

bool insert_environment_options(std::vector<std::string>& arguments, const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but blank still returns true, with no words added.
    if (value == nullptr) return false;
    for (std::string& word : split_words(value)) arguments.push_back(std::move(word));
    return true;
}

std::vector<std::string> split_words(const char* value) {
    std::vector<std::string> words;
    const char* p = value;
    while (*p == ' ') ++p;
    if (*p == '\0') return words;

    std::string word;
    // Tells at the end whether a word is pending, even an empty one: "x ''" gives two words, "x "
    // just one.
    bool in_word = true;
    char quote = '\0';
    while (*p != '\0') {
        char c = *p;
        // Tested before the quote state, so an escaped quote is literal inside and outside quotes.
        // Other backslashes stay as they are.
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
        // A quote does not end the word: a'b c'd gives "ab cd".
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
