/*
 * Splits the value of an environment variable into words in one pass over its characters, and
 * appends them to a list the caller already holds.
 */
#include "arguments/sources.h"

#include <cstdlib>

namespace arguments {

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
    // Holds the quote character that is open, or '\0' outside quotes; the other kind of quote is
    // then ordinary text.
    char quote = '\0';
    while (*p != '\0') {
        char c = *p;
        // Tested before the quote handling, so an escaped quote never opens or closes anything.
        // Other backslashes stay in the word.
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
            // Pushed even when empty: "\"\" x" gives "" and "x".
            words.push_back(word);
            word.clear();
            while (*p == ' ') ++p;
            // False after trailing spaces, which would otherwise add an empty last word.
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
