#include "arguments/indirect.h"

#include "host/host.h"

namespace arguments {

namespace {

constexpr report::ExitRequest refused{report::status::usage};

inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Appends the words of the named file; false after the message when it
/// cannot be opened or read, or holds a word longer than a host path.  The
/// file is read from start to end, so a pipe or /dev/stdin serves too.
bool read_indirect_file(const std::string& name, std::vector<std::string>& result,
                        report::Reporter& report) {
    std::string content;
    bool opened = false;
    if (host::Error e = host::read_text(name.c_str(), content, opened)) {
        if (!opened) {
            report.err_always("%s: indirect file not found\n", name.c_str());
        } else {
            report.err_always("%s: read(): ", report.program());
            report.error_text(name.c_str(), e);
        }
        return false;
    }
    const size_t word_limit = host::path_limit();
    std::string word;
    for (const char c : content) {
        if (is_separator(c)) {
            if (!word.empty()) result.push_back(std::move(word));
            word.clear();
        } else if (word.size() >= word_limit) {
            report.err_always("%s: path name too long\n", name.c_str());
            return false;
        } else {
            word += c;
        }
    }
    if (!word.empty()) result.push_back(std::move(word));
    return true;
}

/// Appends what one word stands for: "@@x" is the word "@x", "@file" the
/// file's words, any other word itself.
bool expand_indirect_word(const std::string& word, std::vector<std::string>& result,
                          report::Reporter& report) {
    if (word.starts_with("@@")) {
        result.push_back(word.substr(1));
        return true;
    }
    if (word.starts_with('@')) return read_indirect_file(word.substr(1), result, report);
    result.push_back(word);
    return true;
}

}  // namespace

std::optional<report::ExitRequest> expand_indirect_files(const std::string& config_word,
                                                         std::vector<std::string>& words,
                                                         report::Reporter& report) {
    std::vector<std::string> result;
    result.reserve(words.size());
    // After "--" every word is a name, one that begins with "@" included.
    bool names_only = false;
    for (const std::string& word : words) {
        if (names_only) {
            result.push_back(word);
            continue;
        }
        if (!expand_indirect_word(word, result, report)) return refused;
        names_only = word == "--";
    }
    // The configuration file is always read, whatever its path begins with.
    if (!config_word.empty()) {
        bool read = config_word[0] == '@'
                        ? read_indirect_file(config_word.substr(1), result, report)
                        : expand_indirect_word(config_word, result, report);
        if (!read) return refused;
    }
    words = std::move(result);
    return std::nullopt;
}

}  // namespace arguments
