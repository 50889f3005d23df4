// Wildcard expansion of argument words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/host.h"
#include "report/reporter.h"

namespace arguments {

/// How host text splits into characters (a UTF-8 sequence, or a Shift-JIS
/// lead byte with the byte after it, is one character).
enum class TextRules { utf8, shift_jis };

/// Expands "~" (with home, the value of HOME), braces, "*", "?" and sets in every word; a word that
/// names an existing entry as written passes as it stands.  ExitRequest{status::usage} after the
/// message on every error and when a wildcard matched nothing.
std::variant<std::vector<std::string>, report::ExitRequest> expand_wildcards(
    const std::vector<std::string>& words, TextRules rules, const std::optional<std::string>& home,
    report::Reporter& report);

// The pieces of the expansion, for the tests beside this file.
namespace wildcard {

/// Codes of a compiled pattern; every other byte stands for itself.
enum Code : unsigned char {
    ANY_STRING = 1,   ///< "*"
    ANY_CHAR = 2,     ///< "?"
    SET = 3,          ///< "[": count byte, then the body
    NEGATED_SET = 4,  ///< "[%": count byte, then the body
    RANGE = 5,        ///< inside a set body: low byte, high byte
};

/// The steps of the expansion under one set of text rules.  Every step that
/// can fail writes its message and returns no value (nullopt, or false);
/// the expansion then ends with status 1.
class Expander {
public:
    /// home: the value of HOME, for "~".
    Expander(TextRules rules, std::optional<std::string> home, report::Reporter& report)
        : rules_(rules), home_(std::move(home)), report_(report) {}

    /// The length in bytes of the character at text[at] (1 to 4).
    size_t char_length(std::string_view text, size_t at) const;

    /// "~", "~/rest" and "~user/rest" with HOME.
    std::optional<std::string> expand_tilde(const std::string& word);

    /// The alternatives of a text with "{a,b}" groups, in order.
    std::optional<std::vector<std::string>> expand_braces(const std::string& text);

    /// The compiled pattern of a text (codes below 0x20, "%" escapes decoded).
    std::optional<std::string> compile_pattern(const std::string& text);

    /// The compiled pattern with its ASCII letters (set members and range
    /// bounds included) upper-cased.
    std::string upper_case_pattern(const std::string& compiled) const;

    /// Matches a directory entry name against an upper-cased compiled
    /// component; the name's ASCII letters compare upper-cased.  nullopt for
    /// a component that no compiled text can be.
    std::optional<bool> match_name(const std::string& name, const std::string& component);

    /// directory + "/" + name (one "/" only; "" is the root), at most a
    /// host path long.
    std::optional<std::string> join_path(const std::string& directory, const std::string& name);

    /// Adds the paths of one alternative to results; false after a message.
    /// unmatched is set when it has a wildcard and found nothing.
    bool expand_pattern(const std::string& alternative, std::vector<std::string>& results,
                        bool& unmatched);

private:
    struct SetBody;
    struct Component;
    /// The latest "*" of a match: the pattern position after it, and the
    /// name position from which it has taken the characters so far.
    struct StarRetry {
        size_t pattern = std::string::npos;
        size_t name = 0;
    };

    size_t element_length(std::string_view pattern, size_t at) const;
    bool has_wildcard(std::string_view pattern) const;
    size_t skip_brace_char(const std::string& text, size_t at) const;
    bool braces(const std::string& text, std::vector<std::string>& alternatives, size_t& steps);
    std::optional<size_t> compile_escape(const std::string& text, size_t at, std::string& out,
                                         bool in_set);
    std::optional<size_t> compile_set(const std::string& text, size_t at, std::string& out);
    std::optional<size_t> compile_set_member(const std::string& text, size_t at, SetBody& body);
    std::optional<size_t> compile_range(const std::string& text, size_t dash, SetBody& body);
    std::optional<bool> set_covers(std::string_view pattern, size_t body, size_t end,
                                   unsigned char c);
    std::optional<bool> match_element(const std::string& name, size_t& n,
                                      const std::string& pattern, size_t& p);
    bool extend_star(const std::string& name, const std::string& pattern, StarRetry& star) const;
    Component first_component(const std::string& rest) const;
    bool walk_pattern(const std::string& directory, const std::string& rest,
                      std::vector<std::string>& results);
    bool walk_entry(const std::string& directory, const host::DirectoryEntry& entry,
                    const std::string& component, const Component& part,
                    std::vector<std::string>& results);

    void too_long();
    void invalid_text(const std::string& text, size_t from);
    void kanji_in_set();
    void out_of_memory();

    TextRules rules_;
    std::optional<std::string> home_;
    report::Reporter& report_;
};

}  // namespace wildcard

}  // namespace arguments
