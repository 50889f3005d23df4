// Wildcard expansion: "~", braces, "*", "?", sets and "%" escapes.
//
// A word that names an existing entry is passed on untouched: the shell has
// expanded it already.  Every other word goes through expand_tilde, then
// expand_braces; each alternative is compiled (compile_pattern) and, when it
// holds a wildcard, matched component by component against directory
// listings.  The first error ends the expansion.
#include "arguments/wildcard.h"

#include <algorithm>
#include <cstdlib>

#include "text/sjis.h"

namespace arguments {

namespace wildcard {

namespace {

constexpr size_t set_body_limit = 255;  // what one count byte can tell
constexpr size_t alternative_limit = 65536;
constexpr size_t brace_step_limit = 200000;

inline unsigned char byte_at(std::string_view text, size_t at) {
    return static_cast<unsigned char>(text[at]);
}

inline bool is_code(unsigned char c) { return c >= ANY_STRING && c <= NEGATED_SET; }

inline unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// Whether an attempt to match name from n against pattern from p fails
/// at once: a name there that begins with "_" matches no wildcard.
bool blocked(const std::string& name, size_t n, const std::string& pattern, size_t p) {
    return n < name.size() && name[n] == '_' && p < pattern.size() && is_code(byte_at(pattern, p));
}

/// Adds a path found by the walk without its "./" steps.
void add_found(const std::string& path, std::vector<std::string>& results) {
    std::string clean;
    clean.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        if ((clean.empty() || clean.back() == '/') && path[i] == '.' && i + 1 < path.size() &&
            path[i + 1] == '/') {
            i += 2;
            continue;
        }
        clean += path[i++];
    }
    results.push_back(std::move(clean));
}

}  // namespace

// ------------------------------------------------------------- messages

void Expander::too_long() { report_.err_always("Path name too long.\n"); }

void Expander::invalid_text(const std::string& text, size_t from) {
    report_.err_always("Invalid string ' ");
    report_.err_always("%s", text.c_str() + from);
    report_.err_always(" '.\n");
}

void Expander::kanji_in_set() {
    report_.err_always("Double-byte characters cannot be used inside [..].\n");
}

void Expander::out_of_memory() { report_.err_always("Out of memory.\n"); }

// ------------------------------------------------------------ characters

size_t Expander::char_length(std::string_view text, size_t at) const {
    size_t n = text.size();
    unsigned char c = byte_at(text, at);
    if (c < 0x80) return 1;
    if (rules_ == TextRules::shift_jis) {
        // The second byte is never a code of a compiled pattern.
        return (text::sjis::lead(c) && at + 1 < n && byte_at(text, at + 1) >= 0x20) ? 2 : 1;
    }
    size_t follow = (c >= 0xC2 && c <= 0xDF)   ? 1
                    : (c >= 0xE0 && c <= 0xEF) ? 2
                    : (c >= 0xF0 && c <= 0xF4) ? 3
                                               : 0;
    if (at + follow >= n) return 1;
    for (size_t k = 1; k <= follow; ++k)
        if ((byte_at(text, at + k) & 0xC0) != 0x80) return 1;
    return 1 + follow;
}

/// The length of the element of a compiled text at `at`: a code, a whole
/// set, or one character.
size_t Expander::element_length(std::string_view pattern, size_t at) const {
    unsigned char c = byte_at(pattern, at);
    if (c == ANY_STRING || c == ANY_CHAR) return 1;
    if (c == SET || c == NEGATED_SET) {
        size_t left = pattern.size() - at;
        if (left < 2) return left;
        return std::min(left, size_t(2) + byte_at(pattern, at + 1));
    }
    return char_length(pattern, at);
}

bool Expander::has_wildcard(std::string_view pattern) const {
    for (size_t i = 0; i < pattern.size(); i += element_length(pattern, i))
        if (is_code(byte_at(pattern, i))) return true;
    return false;
}

// ----------------------------------------------------------------- tilde

std::optional<std::string> Expander::expand_tilde(const std::string& word) {
    if (word.empty() || word[0] != '~') return word;
    std::string home = home_.value_or("/");
    std::string result;
    if (word.size() == 1) {
        result = home;
    } else if (word[1] == '/') {
        if (!home.empty() && home.back() == '/') home.pop_back();
        result = home + word.substr(1);
    } else {
        size_t end = home.size();
        if (end > 0 && home[end - 1] == '/') --end;
        size_t slash = end == 0 ? std::string::npos : home.rfind('/', end - 1);
        if (slash == std::string::npos || slash == 0) {
            report_.err_always("User directory not found.\n");
            return std::nullopt;
        }
        result = home.substr(0, slash + 1) + word.substr(1);
    }
    if (result.size() > host::path_limit()) {
        too_long();
        return std::nullopt;
    }
    return result;
}

// ----------------------------------------------------------------- braces

/// The position after the character at `at`, a "%" escape pair taken whole.
size_t Expander::skip_brace_char(const std::string& text, size_t at) const {
    size_t length = char_length(text, at);
    if (length == 1 && text[at] == '%' && at + 1 < text.size()) length += char_length(text, at + 1);
    return at + length;
}

bool Expander::braces(const std::string& text, std::vector<std::string>& alternatives,
                      size_t& steps) {
    // Groups multiply: a runaway word is refused as the memory it would take.
    if (++steps > brace_step_limit) {
        out_of_memory();
        return false;
    }
    size_t n = text.size();
    size_t open = n;
    for (size_t i = 0; i < n; i = skip_brace_char(text, i)) {
        if (text[i] == '{' && char_length(text, i) == 1) {
            open = i;
            break;
        }
    }
    if (open == n) {
        if (alternatives.size() >= alternative_limit) {
            out_of_memory();
            return false;
        }
        alternatives.push_back(text);
        return true;
    }
    size_t close = n;
    for (size_t i = open + 1; i < n; i = skip_brace_char(text, i)) {
        if (text[i] == '}' && char_length(text, i) == 1) {
            close = i;
            break;
        }
    }
    if (close == n) {
        report_.err_always("Missing }.\n");
        return false;
    }
    const std::string prefix = text.substr(0, open);
    const std::string suffix = text.substr(close + 1);
    size_t piece = open + 1;
    for (size_t i = open + 1; i < close; i = skip_brace_char(text, i)) {
        if (text[i] == ',' && char_length(text, i) == 1) {
            std::string alternative = prefix;
            alternative.append(text, piece, i - piece).append(suffix);
            if (!braces(alternative, alternatives, steps)) return false;
            piece = i + 1;
        }
    }
    // The piece after the last "," counts only when it is not empty.
    if (piece < close)
        return braces(prefix + text.substr(piece, close - piece) + suffix, alternatives, steps);
    return true;
}

std::optional<std::vector<std::string>> Expander::expand_braces(const std::string& text) {
    std::vector<std::string> alternatives;
    size_t steps = 0;
    if (!braces(text, alternatives, steps)) return std::nullopt;
    return alternatives;
}

// ----------------------------------------------------------------- compile

/// Decodes the "%" escape at text[at]; appends its byte(s) to out and
/// returns the position after it.  In a set a double-byte character is
/// refused.
std::optional<size_t> Expander::compile_escape(const std::string& text, size_t at, std::string& out,
                                               bool in_set) {
    size_t n = text.size();
    if (at + 1 >= n) return n;  // a "%" at the end is dropped
    if (at + 2 < n) {
        int high = hex_value(byte_at(text, at + 1));
        int low = hex_value(byte_at(text, at + 2));
        if (high >= 0 && low >= 0 && high * 16 + low >= 0x20) {
            out += static_cast<char>(high * 16 + low);
            return at + 3;
        }
    }
    size_t length = char_length(text, at + 1);
    if (length > 1 && in_set) {
        kanji_in_set();
        return std::nullopt;
    }
    out.append(text, at + 1, length);
    return at + 1 + length;
}

/// A set body as it is compiled, and what its end says about a "-" that
/// follows.
struct Expander::SetBody {
    std::string bytes;
    bool at_start = true;         // directly after "[" or "[%"
    bool after_dash = false;      // directly after a "-"
    bool last_is_member = false;  // the body ends with a plain member

    /// A "-" here makes a range of the last member and the next one.
    bool may_open_range() const { return !at_start && !after_dash && last_is_member; }
};

/// Compiles the set starting at text[at] ("["); returns the position after it.
std::optional<size_t> Expander::compile_set(const std::string& text, size_t at, std::string& out) {
    const size_t n = text.size();
    size_t i = at + 1;
    const bool negated = i < n && text[i] == '%';
    if (negated) ++i;
    SetBody body;
    while (i < n && text[i] != ']') {
        const std::optional<size_t> after = compile_set_member(text, i, body);
        if (!after) return std::nullopt;
        i = *after;
    }
    if (i < n) ++i;  // the closing "]"
    if (body.bytes.size() > set_body_limit) {
        invalid_text(text, at);
        return std::nullopt;
    }
    out += static_cast<char>(negated ? NEGATED_SET : SET);
    out += static_cast<char>(body.bytes.size());
    out += body.bytes;
    return i;
}

/// Compiles the member of a set at text[at] (a byte, a "%" escape or a
/// range) onto the body; returns the position after it.
std::optional<size_t> Expander::compile_set_member(const std::string& text, size_t at,
                                                   SetBody& body) {
    if (char_length(text, at) > 1) {
        kanji_in_set();
        return std::nullopt;
    }
    const unsigned char c = byte_at(text, at);
    std::optional<size_t> after;
    if (c == '-' && body.may_open_range() && at + 1 < text.size() && text[at + 1] != ']') {
        after = compile_range(text, at, body);
    } else if (c == '%') {
        const size_t before = body.bytes.size();
        after = compile_escape(text, at, body.bytes, true);
        body.last_is_member = body.bytes.size() > before;
        body.after_dash = false;
    } else {
        body.bytes += static_cast<char>(c);
        body.after_dash = c == '-';
        body.last_is_member = true;
        after = at + 1;
    }
    body.at_start = false;
    return after;
}

/// Compiles the range whose "-" is at text[dash]: the last member of the
/// body becomes its low bound, the member after the "-" its high bound.
/// Returns the position after the range.
std::optional<size_t> Expander::compile_range(const std::string& text, size_t dash, SetBody& body) {
    size_t next = dash + 1;
    if (char_length(text, next) > 1) {
        kanji_in_set();
        return std::nullopt;
    }
    std::string high;
    if (text[next] == '%') {
        const std::optional<size_t> after = compile_escape(text, next, high, true);
        if (!after) return std::nullopt;
        next = *after;
    } else {
        high += text[next++];
    }
    if (high.empty()) {
        // "%" at the very end (next is the end of the text, so the set ends
        // here): the "-" stays a member.
        body.bytes += '-';
        return next;
    }
    const char low = body.bytes.back();
    body.bytes.back() = static_cast<char>(RANGE);
    body.bytes += low;
    body.bytes += high;
    body.after_dash = text[dash + 1] == '-';
    body.last_is_member = false;
    return next;
}

std::optional<std::string> Expander::compile_pattern(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (byte_at(text, i) < 0x20) {
            invalid_text(text, i);
            return std::nullopt;
        }
    }
    std::string out;
    out.reserve(text.size() + 2);
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t length = char_length(text, i);
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        std::optional<size_t> after;
        switch (text[i]) {
            case '%': after = compile_escape(text, i, out, false); break;
            case '[': after = compile_set(text, i, out); break;
            case '*':
                out += static_cast<char>(ANY_STRING);
                after = i + 1;
                break;
            case '?':
                out += static_cast<char>(ANY_CHAR);
                after = i + 1;
                break;
            default:
                out += text[i];
                after = i + 1;
                break;
        }
        if (!after) return std::nullopt;
        i = *after;
    }
    return out;
}

std::string Expander::upper_case_pattern(const std::string& compiled) const {
    std::string result = compiled;
    for (size_t i = 0; i < result.size();) {
        size_t length = element_length(result, i);
        unsigned char c = byte_at(result, i);
        if (c == SET || c == NEGATED_SET) {
            for (size_t k = i + 2; k < i + length; ++k)
                if (byte_at(result, k) != RANGE)
                    result[k] = static_cast<char>(upper(byte_at(result, k)));
        } else if (length == 1) {
            result[i] = static_cast<char>(upper(c));
        }
        i += length;
    }
    return result;
}

// ------------------------------------------------------------------ match

/// Whether the set body covers the (upper-cased) byte c; nullopt for a body
/// that compile_set cannot have written.
std::optional<bool> Expander::set_covers(std::string_view pattern, size_t body, size_t end,
                                         unsigned char c) {
    bool covered = false;
    for (size_t i = body; i < end;) {
        unsigned char member = byte_at(pattern, i);
        if (member == RANGE) {
            if (i + 2 >= end) {
                report_.err_always("in set\n");
                return std::nullopt;
            }
            if (byte_at(pattern, i + 1) <= c && c <= byte_at(pattern, i + 2)) covered = true;
            i += 3;
        } else {
            if (member < 0x20) {
                report_.err_always("in set\n");
                return std::nullopt;
            }
            if (member == c) covered = true;
            ++i;
        }
    }
    return covered;
}

/// Matches the element of the pattern at p, which is no "*", against the
/// character of the name at n (both there); on a match moves both past
/// them.  nullopt for an element that no compiled text can have.
std::optional<bool> Expander::match_element(const std::string& name, size_t& n,
                                            const std::string& pattern, size_t& p) {
    const unsigned char c = byte_at(pattern, p);
    const size_t length = element_length(pattern, p);
    const size_t step = char_length(name, n);
    if (c == ANY_CHAR) {
        n += step;
        p += 1;
        return true;
    }
    bool matches = false;
    if (c == SET || c == NEGATED_SET) {
        // A double-byte character is in no set.
        bool covered = false;
        if (step == 1) {
            const std::optional<bool> covers = set_covers(pattern, p + 2, p + length,
                                                          upper(byte_at(name, n)));
            if (!covers) return std::nullopt;
            covered = *covers;
        }
        matches = (c == SET) == covered;
    } else if (c < 0x20) {
        report_.err_always("internal\n");
        return std::nullopt;
    } else if (length > 1) {
        matches = step == length && name.compare(n, length, pattern, p, length) == 0;
    } else {
        matches = step == 1 && upper(byte_at(name, n)) == c;
    }
    if (matches) {
        n += step;
        p += length;
    }
    return matches;
}

/// Moves the latest "*" on by one character of the name, past the places
/// where an attempt is blocked; false when it cannot take more.
bool Expander::extend_star(const std::string& name, const std::string& pattern,
                           StarRetry& star) const {
    do {
        if (star.pattern == std::string::npos || star.name == name.size()) return false;
        star.name += char_length(name, star.name);
    } while (blocked(name, star.name, pattern, star.pattern));
    return true;
}

std::optional<bool> Expander::match_name(const std::string& name, const std::string& pattern) {
    if (blocked(name, 0, pattern, 0)) return false;
    size_t n = 0, p = 0;
    StarRetry star;
    for (;;) {
        bool ok = false;
        if (p == pattern.size()) {
            if (n == name.size()) return true;
        } else if (byte_at(pattern, p) == ANY_STRING) {
            ++p;
            star = StarRetry{p, n};
            ok = !blocked(name, n, pattern, p);
        } else if (n < name.size()) {
            const std::optional<bool> matched = match_element(name, n, pattern, p);
            if (!matched) return std::nullopt;
            ok = *matched;
        }
        if (ok) continue;
        // Retry the latest "*" one character further on.
        if (!extend_star(name, pattern, star)) return false;
        n = star.name;
        p = star.pattern;
    }
}

// ------------------------------------------------------------------- walk

std::optional<std::string> Expander::join_path(const std::string& directory,
                                               const std::string& name) {
    const size_t limit = host::path_limit();
    std::string result = directory;
    if (result.empty() || result.back() != '/') result += '/';
    result += name;
    if (directory.size() > limit || result.size() > limit) {
        report_.err_always("Path name length exceeded\n");
        return std::nullopt;
    }
    return result;
}

/// One component of a compiled text, and what follows its separator.
struct Expander::Component {
    std::string text;
    std::string remainder;
    bool separator = false;  // a "/" followed the component
    /// The component is the text's last: it names what is found.
    bool last() const { return remainder.empty(); }
};

/// The first component of a compiled text, up to its first "/".
Expander::Component Expander::first_component(const std::string& rest) const {
    Component part;
    size_t end = 0;
    while (end < rest.size()) {
        if (rest[end] == '/') {
            part.separator = true;
            part.remainder = rest.substr(end + 1);
            break;
        }
        end += element_length(rest, end);
    }
    part.text = rest.substr(0, end);
    return part;
}

bool Expander::walk_pattern(const std::string& directory, const std::string& rest,
                            std::vector<std::string>& results) {
    const Component part = first_component(rest);
    if (!has_wildcard(part.text) && !part.last()) {
        std::optional<std::string> path = join_path(directory, part.text);
        return path && walk_pattern(*path, part.remainder, results);
    }
    // A directory that cannot be listed holds no match.
    std::vector<host::DirectoryEntry> entries;
    if (host::list_directory(directory.c_str(), entries)) return true;
    const std::string component = upper_case_pattern(part.text);
    for (const host::DirectoryEntry& entry : entries)
        if (!walk_entry(directory, entry, component, part, results)) return false;
    return true;
}

/// Takes one entry of a listed directory: when it matches the upper-cased
/// component, the walk goes on into it with the rest of the pattern, or it
/// is found.  False after a message.
bool Expander::walk_entry(const std::string& directory, const host::DirectoryEntry& entry,
                          const std::string& component, const Component& part,
                          std::vector<std::string>& results) {
    if (entry.name.empty() || entry.name[0] == '.') return true;
    const std::optional<bool> matches = match_name(entry.name, component);
    if (!matches) return false;
    if (!*matches) return true;
    // Only directories lead on, and a trailing "/" asks for directories.
    if ((!part.last() || part.separator) && !entry.is_directory) return true;
    const std::optional<std::string> path = join_path(directory, entry.name);
    if (!path) return false;
    if (!part.last()) return walk_pattern(*path, part.remainder, results);
    add_found(*path + (part.separator ? "/" : ""), results);
    return true;
}

bool Expander::expand_pattern(const std::string& alternative, std::vector<std::string>& results,
                              bool& unmatched) {
    std::optional<std::string> compiled = compile_pattern(alternative);
    if (!compiled) return false;
    if (!has_wildcard(*compiled)) {
        results.push_back(std::move(*compiled));
        return true;
    }
    size_t before = results.size();
    bool walked = !compiled->empty() && (*compiled)[0] == '/'
                      ? walk_pattern("", compiled->substr(1), results)
                      : walk_pattern(".", *compiled, results);
    if (!walked) return false;
    if (results.size() == before) unmatched = true;
    return true;
}

}  // namespace wildcard

std::variant<std::vector<std::string>, report::ExitRequest> expand_wildcards(
    const std::vector<std::string>& words, TextRules rules, const std::optional<std::string>& home,
    report::Reporter& report) {
    constexpr report::ExitRequest refused{report::status::usage};
    wildcard::Expander expander(rules, home, report);
    std::vector<std::string> results;
    results.reserve(words.size() + 8);
    bool unmatched = false;
    for (const std::string& word : words) {
        if (word.size() > host::path_limit()) {
            report.err_always("Path name too long.\n");
            return refused;
        }
        // The help option: its "?" is no wildcard.
        if (word == "-?") {
            results.push_back(word);
            continue;
        }
        // The shell has expanded what it could: a name that is there is
        // meant as it is, whatever characters it holds.
        host::FileStatus status;
        if (word.find('\0') == std::string::npos && !host::lstat(word.c_str(), status)) {
            results.push_back(word);
            continue;
        }
        std::optional<std::string> home_expanded = expander.expand_tilde(word);
        if (!home_expanded) return refused;
        std::optional<std::vector<std::string>> alternatives = expander.expand_braces(
            *home_expanded);
        if (!alternatives) return refused;
        size_t first = results.size();
        for (const std::string& alternative : *alternatives)
            if (!expander.expand_pattern(alternative, results, unmatched)) return refused;
        std::sort(results.begin() + std::ptrdiff_t(first), results.end());
    }
    if (unmatched) {
        report.err_always("No matching files or directories.\n");
        return refused;
    }
    return results;
}

}  // namespace arguments
