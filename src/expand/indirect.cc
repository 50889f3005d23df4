// "@file" words: replaced by the words of their files.
#include "expand/indirect.h"

#include "driver/settings.h"
#include "host/host.h"

void expand_indirect_word(const std::string& word, std::vector<std::string>& result);

namespace {

constexpr size_t word_limit = 511;  // bytes of one word read from a file

inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Appends the words of the named file; ends the program with status 1 when
/// it cannot be opened or read, or holds a word longer than 511 bytes.
void read_indirect_file(const std::string& name, std::vector<std::string>& result) {
    host::File file;
    if (!file.open(name.c_str(), host::Mode::read)) {
        err("%s: インダイレクトファイルが見つかりません。\n", name.c_str());
        host::exit_process(1);
    }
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
                err("%s: パス名が長すぎます。\n", name.c_str());
                host::exit_process(1);
            } else {
                word += c;
            }
        }
        if (got < sizeof buffer) break;
    }
    if (file.error()) {
        err("%s: read(): ", program_name);
        report_error(name.c_str());
        host::exit_process(1);
    }
    if (!word.empty()) result.push_back(std::move(word));
}

}  // namespace

void expand_indirect_word(const std::string& word, std::vector<std::string>& result) {
    if (word.size() >= 2 && word[0] == '@' && word[1] == '@')
        result.push_back(word.substr(1));
    else if (!word.empty() && word[0] == '@')
        read_indirect_file(word.substr(1), result);
    else
        result.push_back(word);
}

void expand_indirect_files(const std::string& config_word, std::vector<std::string>& arguments) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (const std::string& word : arguments) expand_indirect_word(word, result);
    // The configuration file is always read, whatever its path begins with.
    if (!config_word.empty()) {
        if (config_word[0] == '@')
            read_indirect_file(config_word.substr(1), result);
        else
            expand_indirect_word(config_word, result);
    }
    arguments = std::move(result);
}
