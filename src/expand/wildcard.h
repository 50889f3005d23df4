// Wildcard expansion of argument words.
#pragma once

#include <string>
#include <vector>

/// Expands "~", braces, "*", "?" and sets in every word; ends the program
/// with status 1 on every error and when a wildcard matched nothing.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments);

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

/// How host text is split into characters: -1 follows the locale
/// (host::shift_jis_locale()), 0 reads UTF-8, 1 reads Shift-JIS.
extern int text_rules_override;

/// The length in bytes of the character at text[at] (1 to 4).
size_t char_length(const std::string& text, size_t at);

/// "~", "~/rest" and "~user/rest" with HOME.
std::string expand_tilde(const std::string& word);

/// The alternatives of a text with "{a,b}" groups, in order.
std::vector<std::string> expand_braces(const std::string& text);

/// The compiled pattern of a text (codes below 0x20, "%" escapes decoded).
std::string compile_pattern(const std::string& text);

/// The compiled pattern with its ASCII letters (set members and range
/// bounds included) upper-cased.
std::string upper_case_pattern(const std::string& compiled);

/// Matches a directory entry name against an upper-cased compiled
/// component; the name's ASCII letters compare upper-cased.
bool match_name(const std::string& name, const std::string& component);

/// directory + "/" + name (one "/" only; "" is the root).
std::string join_path(const std::string& directory, const std::string& name);

}  // namespace wildcard
