#include "arguments/indirect.h"

#include "host/host.h"

namespace arguments {

namespace {

constexpr report::ExitRequest refused{report::status::usage};

inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Appends the words of the named file; false after the message when it
/// cannot be opened or read, or holds a word longer than a host path.
bool read_indirect_file(const std::string& name, std::vector<std::string>& result,
                        report::Reporter& report) {
    host::File file;
    if (file.open(name.c_str(), host::Mode::read)) {
        report.err_always("%s: indirect file not found\n", name.c_str());
        return false;
    }
    const size_t word_limit = host::path_limit();
    char buffer[4096];
    std::string word;
    for (;;) {
        size_t got = file.read(buffer, sizeof buffer);
        for (size_t i = 0; i < got; ++i) {
            char c = buffer[i];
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
        if (got < sizeof buffer) break;
    }
    if (file.error()) {
        report.err_always("%s: read(): ", report.program());
        report.error_text(name.c_str(), file.last_error());
        return false;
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
    for (const std::string& word : words)
        if (!expand_indirect_word(word, result, report)) return refused;
    // The configuration file is always read, whatever its path begins with.
    if (!config_word.empty()) {
        bool read = config_word[0] == '@' ? read_indirect_file(config_word.substr(1), result, report)
                                          : expand_indirect_word(config_word, result, report);
        if (!read) return refused;
    }
    words = std::move(result);
    return std::nullopt;
}

}  // namespace arguments
