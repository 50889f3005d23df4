// Wildcard expansion: "~", braces, "*", "?", sets and "%" escapes.
//
// Every word goes through expand_tilde, then expand_braces; each
// alternative is compiled (compile_pattern) and, when it holds a wildcard,
// matched component by component against directory listings.  Every error
// ends the program at once with status 1.
#include "expand/wildcard.h"

#include <algorithm>
#include <cstdlib>

#include "host/host.h"

namespace wildcard {

// -1 asks the locale; 1 forces the Shift-JIS rules and any other value from 0 up the UTF-8 ones.
// It must not change between compiling a pattern and matching it, as both split text with
// char_length.
int text_rules_override = -1;

namespace {

constexpr size_t word_limit = 512;        // a word has fewer bytes
constexpr size_t path_limit = 126;        // join_path's longest result
constexpr size_t set_body_limit = 255;    // what one count byte can tell
// Sixteen groups of two, as in "{a,b}{a,b}...", give exactly 65536 alternatives and still pass; a
// seventeenth ends the program.
constexpr size_t alternative_limit = 65536;
// Bounds the calls of braces as well, because a text can branch many times without yielding an
// alternative: every branch that ends in "{}" gives none.
constexpr size_t brace_step_limit = 200000;

// Every error path ends here or in exit_process, so callers need no error result and no return
// after the call.
[[noreturn]] void stop() { host::exit_process(1); }

[[noreturn]] void fatal_too_long() {
    err("パス名が長すぎます。\n");
    stop();
}

// Shows the text from the offending byte on. The precision is needed because the tail is given by
// length.
[[noreturn]] void fatal_invalid(const std::string& text, size_t from) {
    err("無効な文字列です ' ");
    err("%.*s", int(text.size() - from), text.data() + from);
    err(" ' 。\n");
    stop();
}

// A set stores and compares single bytes, so it has no room for a double-byte member.
[[noreturn]] void fatal_kanji_in_set() {
    err("漢字は [..] の中では使えません。\n");
    stop();
}

[[noreturn]] void fatal_memory() {
    err("メモリが足りません。\n");
    stop();
}

bool shift_jis_rules() {
    if (text_rules_override >= 0) return text_rules_override == 1;
    return host::shift_jis_locale();
}

// Plain char may be signed; without the cast bytes from 0x80 up would compare as negative and fail
// the range tests.
inline unsigned char byte_at(const std::string& text, size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// Relies on the codes from ANY_STRING to NEGATED_SET being numbered in one run.
inline bool is_code(unsigned char c) { return c >= ANY_STRING && c <= NEGATED_SET; }

// Changes ASCII letters and nothing else, so it may be applied to any single byte.
inline unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// The length of the element of a compiled text at `at`: a code, a whole
/// set, or one character.
size_t element_length(const std::string& pattern, size_t at) {
    unsigned char c = byte_at(pattern, at);
    if (c == ANY_STRING || c == ANY_CHAR) return 1;
    if (c == SET || c == NEGATED_SET) {
        // A compiled set is its code, a count byte and the body: "[abc]" takes 2 + 3 = 5 bytes.
        // Limiting the length to what is left keeps a cut-off set from leading past the end.
        size_t left = pattern.size() - at;
        if (left < 2) return left;
        return std::min(left, size_t(2) + byte_at(pattern, at + 1));
    }
    return char_length(pattern, at);
}

/// True when the compiled text holds a wildcard.
bool has_wildcard(const std::string& pattern) {
    // Steps by whole elements, because the count byte or the body of a set may have the same value
    // as a code.
    for (size_t i = 0; i < pattern.size(); i += element_length(pattern, i))
        if (is_code(byte_at(pattern, i))) return true;
    return false;
}

// ----------------------------------------------------------------- braces

/// The position after the character at `at`, a "%" escape pair taken whole.
size_t skip_brace_char(const std::string& text, size_t at) {
    size_t length = char_length(text, at);
    // A "%" takes the next character with it, so the brace or comma in "%{" and "%," is not seen
    // as syntax. The escape itself stays in the text for compile_pattern.
    if (length == 1 && text[at] == '%' && at + 1 < text.size())
        length += char_length(text, at + 1);
    return at + length;
}

// Shared by all the recursive calls for one word, so the limits hold for the word as a whole.
struct BraceWork {
    std::vector<std::string> alternatives;
    size_t steps = 0;
};

// Expands the first group and calls itself for each piece, so later groups are handled in the
// calls. "a{b,c}d" gives "abd" and "acd"; "{a,b}{c,d}" gives ac, ad, bc, bd in that order.
void braces(const std::string& text, BraceWork& work) {
    if (++work.steps > brace_step_limit) fatal_memory();
    size_t n = text.size();
    size_t open = n;
    // Moves by whole characters: in Shift-JIS the second byte of a character can be 0x7B or 0x7D,
    // the values of the braces.
    for (size_t i = 0; i < n; i = skip_brace_char(text, i)) {
        if (text[i] == '{' && char_length(text, i) == 1) {
            open = i;
            break;
        }
    }
    // No group is left, so the text is a finished alternative.
    if (open == n) {
        if (work.alternatives.size() >= alternative_limit) fatal_memory();
        work.alternatives.push_back(text);
        return;
    }
    size_t close = n;
    // The group ends at the first "}" found, whatever "{" lies in between.
    for (size_t i = open + 1; i < n; i = skip_brace_char(text, i)) {
        if (text[i] == '}' && char_length(text, i) == 1) {
            close = i;
            break;
        }
    }
    if (close == n) {
        err("} がありません。\n");
        stop();
    }
    const std::string prefix = text.substr(0, open);
    const std::string suffix = text.substr(close + 1);
    size_t piece = open + 1;
    // An empty piece in front of a comma counts: "{,a}x" gives "x" and "ax", while "{a,}x" gives
    // "ax" alone.
    for (size_t i = open + 1; i < close; i = skip_brace_char(text, i)) {
        if (text[i] == ',' && char_length(text, i) == 1) {
            braces(prefix + text.substr(piece, i - piece) + suffix, work);
            piece = i + 1;
        }
    }
    // The piece after the last "," counts only when it is not empty.
    if (piece < close) braces(prefix + text.substr(piece, close - piece) + suffix, work);
}

// ----------------------------------------------------------------- compile

/// Decodes the "%" escape at text[at]; appends its byte(s) to out and
/// returns the position after it.  In a set a double-byte character is fatal.
size_t compile_escape(const std::string& text, size_t at, std::string& out, bool in_set) {
    size_t n = text.size();
    if (at + 1 >= n) return n;  // a "%" at the end is dropped
    // Two hex digits name a byte: "%41" gives "A". Values under 0x20 are not decoded, since they
    // could be mistaken for pattern codes; "%1F" therefore falls through, "1" is taken literally
    // and "F" follows as an ordinary character.
    if (at + 2 < n) {
        int high = hex_value(byte_at(text, at + 1));
        int low = hex_value(byte_at(text, at + 2));
        if (high >= 0 && low >= 0 && high * 16 + low >= 0x20) {
            out += static_cast<char>(high * 16 + low);
            return at + 3;
        }
    }
    // Any other character stands for itself, so "%*" is a literal star. A double-byte character is
    // taken whole.
    size_t length = char_length(text, at + 1);
    if (length > 1 && in_set) fatal_kanji_in_set();
    out.append(text, at + 1, length);
    return at + 1 + length;
}

/// Compiles the set starting at text[at] ("["); returns the position after it.
size_t compile_set(const std::string& text, size_t at, std::string& out) {
    size_t n = text.size();
    size_t start = at;
    size_t i = at + 1;
    unsigned char code = SET;
    // A "%" directly after "[" negates the set and is not the start of an escape.
    if (i < n && text[i] == '%') {
        code = NEGATED_SET;
        ++i;
    }
    std::string body;
    bool at_start = true;         // directly after "[" or "[%"
    bool after_dash = false;      // directly after a "-"
    bool last_is_member = false;  // the body ends with a plain member
    // A set without its "]" runs to the end of the text and is accepted.
    while (i < n && text[i] != ']') {
        if (char_length(text, i) > 1) fatal_kanji_in_set();
        unsigned char c = byte_at(text, i);
        // A "-" makes a range when a plain member stands before it and something other than "]"
        // behind it. In "[-a]" and "[a-]" it is a member, and so is the second one in "[a-c-e]",
        // because a finished range cannot serve as a low bound.
        if (c == '-' && !at_start && !after_dash && last_is_member && i + 1 < n &&
            text[i + 1] != ']') {
            // A range: the previous member becomes the low bound.
            std::string high;
            size_t next = i + 1;
            if (char_length(text, next) > 1) fatal_kanji_in_set();
            // The high bound may be escaped, which is how "]" can end a range.
            if (text[next] == '%') {
                next = compile_escape(text, next, high, true);
            } else {
                high += text[next];
                ++next;
            }
            if (high.empty()) {  // "%" at the very end: the "-" stays a member
                body += '-';
                i = next;
                break;
            }
            // The low bound was already stored as a member. It is replaced by the RANGE mark and
            // appended again: for "[a-c]" the body goes from "a" to RANGE, "a", "c", the order
            // set_covers reads.
            char low = body.back();
            body.back() = static_cast<char>(RANGE);
            body += low;
            body += high;
            // i still stands on the "-" of the range here, so this looks at the first byte of the
            // high bound; i moves on below.
            after_dash = text[i + 1] == '-';
            last_is_member = false;
            i = next;
        } else if (c == '%') {
            size_t before = body.size();
            i = compile_escape(text, i, body, true);
            // An escape at the very end adds nothing, and then there is no member a range could
            // start from.
            last_is_member = body.size() > before;
            after_dash = false;
        } else {
            body += static_cast<char>(c);
            after_dash = c == '-';
            last_is_member = true;
            ++i;
        }
        at_start = false;
    }
    if (i < n) ++i;  // the closing "]"
    // A longer body would not fit the count byte, and every later step through the pattern would
    // go astray.
    if (body.size() > set_body_limit) fatal_invalid(text, start);
    out += static_cast<char>(code);
    out += static_cast<char>(body.size());
    out += body;
    return i;
}

// ------------------------------------------------------------------- walk

/// One component of a compiled text at `from`: its end, and where the
/// remainder begins (npos when no separator follows).
struct Component {
    std::string text;
    // Empty both when no "/" follows and when the "/" is the last byte; separator tells the two
    // apart.
    std::string remainder;
    bool separator = false;  // a "/" followed the component
};

Component split_component(const std::string& rest) {
    Component part;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == '/') {
            part.separator = true;
            part.remainder = rest.substr(i + 1);
            break;
        }
        // Passing over whole elements keeps a "/" inside a set from ending the component.
        i += element_length(rest, i);
    }
    part.text = rest.substr(0, i);
    return part;
}

/// Adds a path found by the walk without its "./" steps.
void add_found(const std::string& path, std::vector<std::string>& results) {
    std::string clean;
    clean.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        // A step is dropped at the start or after a "/": "./src/./a.c" becomes "src/a.c". "../"
        // stays, because its first period is followed by a period and its second does not come
        // after a slash. Relative walks start in ".", so their results carry such a step.
        if ((clean.empty() || clean.back() == '/') && path[i] == '.' && i + 1 < path.size() &&
            path[i + 1] == '/') {
            i += 2;
            continue;
        }
        clean += path[i++];
    }
    results.push_back(std::move(clean));
}

// Handles one component and calls itself for the remainder, with directory growing by one name at
// each level. Results are appended in listing order; the caller sorts them.
void walk_pattern(const std::string& directory, const std::string& rest,
                  std::vector<std::string>& results) {
    Component part = split_component(rest);
    if (!has_wildcard(part.text) && !part.remainder.empty()) {
        walk_pattern(join_path(directory, part.text), part.remainder, results);
        return;
    }
    // Called for its length check; the result is not used.
    join_path(directory, "*.*");  // the search path must fit too
    std::vector<host::DirectoryEntry> entries;
    // A directory that cannot be listed counts as one without matches.
    if (!host::list_directory(directory.c_str(), entries)) return;
    // match_name upper-cases the name and expects the pattern to be so already; together they make
    // the match ignore ASCII case.
    const std::string component = upper_case_pattern(part.text);
    bool last = part.remainder.empty();
    for (const host::DirectoryEntry& entry : entries) {
        // Passes over "." and "..", which would otherwise be walked into, and hidden names too,
        // even when the pattern itself begins with a period.
        if (entry.name.empty() || entry.name[0] == '.') continue;
        if (!match_name(entry.name, component)) continue;
        // A pattern ending in "/" accepts directories alone and keeps the slash in the result.
        if (last) {
            if (entry.is_directory)
                add_found(join_path(directory, entry.name) + (part.separator ? "/" : ""), results);
            else if (!part.separator)
                add_found(join_path(directory, entry.name), results);
        } else if (entry.is_directory) {
            walk_pattern(join_path(directory, entry.name), part.remainder, results);
        }
    }
}

/// Expands one alternative; false when it had a wildcard and found nothing.
bool expand_pattern(const std::string& alternative, std::vector<std::string>& results) {
    std::string compiled = compile_pattern(alternative);
    // A word without wildcards is passed on with its escapes resolved, whether or not such a file
    // exists.
    if (!has_wildcard(compiled)) {
        results.push_back(std::move(compiled));
        return true;
    }
    // results already holds what earlier words and alternatives found, so growth, not emptiness,
    // tells whether this one matched.
    size_t before = results.size();
    if (!compiled.empty() && compiled[0] == '/')
        walk_pattern("", compiled.substr(1), results);
    else
        walk_pattern(".", compiled, results);
    return results.size() > before;
}

/// Whether the set body covers the (upper-cased) byte c.
bool set_covers(const std::string& pattern, size_t body, size_t end, unsigned char c) {
    bool covered = false;
    for (size_t i = body; i < end;) {
        unsigned char member = byte_at(pattern, i);
        if (member == RANGE) {
            // RANGE must be followed by its two bounds inside the body; compile_set writes all
            // three together, so anything else is a damaged pattern.
            if (i + 2 >= end) {
                err("in set\n");
                stop();
            }
            // Both ends belong to the range. The pattern has been upper-cased, so "[a-c]" is
            // compared as A to C; bounds in reverse order cover nothing.
            if (byte_at(pattern, i + 1) <= c && c <= byte_at(pattern, i + 2)) covered = true;
            i += 3;
        } else {
            // compile_pattern refuses bytes under 0x20 and escapes do not produce them, so none
            // can be a genuine member.
            if (member < 0x20) {
                err("in set\n");
                stop();
            }
            if (member == c) covered = true;
            ++i;
        }
    }
    return covered;
}

}  // namespace

size_t char_length(const std::string& text, size_t at) {
    size_t n = text.size();
    unsigned char c = byte_at(text, at);
    // at must lie inside the text. The result is never 0, so loops that step by it come to an end.
    if (c < 0x80) return 1;
    if (shift_jis_rules()) {
        // Single-byte half-width kana, 0xA1 to 0xDF, lie between the two lead ranges and count as
        // one byte.
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        // The second byte is never a code of a compiled pattern.
        return (lead && at + 1 < n && byte_at(text, at + 1) >= 0x20) ? 2 : 1;
    }
    // UTF-8 lead bytes and the number of bytes that must follow. A stray or cut-off byte counts as
    // a character of its own, so broken text is still walked through.
    size_t follow = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2
                  : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (at + follow >= n) return 1;
    for (size_t k = 1; k <= follow; ++k)
        if ((byte_at(text, at + k) & 0xC0) != 0x80) return 1;
    return 1 + follow;
}

std::string expand_tilde(const std::string& word) {
    // A "~" is special at the start of a word and nowhere else.
    if (word.empty() || word[0] != '~') return word;
    const char* value = std::getenv("HOME");
    std::string home = value != nullptr ? value : "/";
    std::string result;
    if (word.size() == 1) {
        result = home;
    } else if (word[1] == '/') {
        // Keeps the slash from being doubled: with HOME "/" the word "~/x" becomes "/x".
        if (!home.empty() && home.back() == '/') home.pop_back();
        result = home + word.substr(1);
    } else {
        // "~name" is looked for beside the home directory, without a user database. With HOME
        // "/home/me" the last slash is at 5, so "~you/x" becomes "/home/you/x". One trailing slash
        // of HOME is ignored.
        size_t end = home.size();
        if (end > 0 && home[end - 1] == '/') --end;
        size_t slash = end == 0 ? std::string::npos : home.rfind('/', end - 1);
        // Without a parent below the root, as with HOME "/root", there is no place to look for
        // other users.
        if (slash == std::string::npos || slash == 0) {
            err("ユーザ用のディレクトリが見つかりません。\n");
            stop();
        }
        result = home.substr(0, slash + 1) + word.substr(1);
    }
    // Checked again because the home directory can make a short word too long.
    if (result.size() >= word_limit) fatal_too_long();
    return result;
}

std::vector<std::string> expand_braces(const std::string& text) {
    BraceWork work;
    braces(text, work);
    // A member of a local object is not moved on return by itself; the explicit move saves copying
    // the list.
    return std::move(work.alternatives);
}

std::string compile_pattern(const std::string& text) {
    // Done before compiling, so that afterwards a byte under 0x20 in the pattern was put there by
    // the compiler and can serve as code or count.
    for (size_t i = 0; i < text.size(); ++i)
        if (byte_at(text, i) < 0x20) fatal_invalid(text, i);
    std::string out;
    out.reserve(text.size() + 2);
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t length = char_length(text, i);
        // Copied whole, so a second byte equal to "[" or another special character is not read as
        // syntax.
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (text[i]) {
            case '%': i = compile_escape(text, i, out, false); break;
            case '*': out += static_cast<char>(ANY_STRING); ++i; break;
            case '?': out += static_cast<char>(ANY_CHAR); ++i; break;
            // "a*[x-z]" compiles to "a", ANY_STRING, SET, the count 3, RANGE, "x", "z". A "]"
            // outside a set is an ordinary character.
            case '[': i = compile_set(text, i, out); break;
            default: out += text[i]; ++i; break;
        }
    }
    return out;
}

std::string upper_case_pattern(const std::string& compiled) {
    std::string result = compiled;
    for (size_t i = 0; i < result.size();) {
        size_t length = element_length(result, i);
        unsigned char c = byte_at(result, i);
        if (c == SET || c == NEGATED_SET) {
            // Starts behind the count byte: a body of 97 bytes has the count 0x61, which upper
            // would take for "a" and change.
            for (size_t k = i + 2; k < i + length; ++k)
                if (byte_at(result, k) != RANGE) result[k] = static_cast<char>(upper(byte_at(result, k)));
        } else if (length == 1) {
            result[i] = static_cast<char>(upper(c));
        }
        i += length;
    }
    return result;
}

bool match_name(const std::string& name, const std::string& pattern) {
    // An attempt at (name position, pattern position) fails at once when the
    // name there begins with "_" and the pattern with a wildcard.
    auto blocked = [&](size_t n, size_t p) {
        return n < name.size() && name[n] == '_' && p < pattern.size() &&
               is_code(byte_at(pattern, p));
    };
    // Keeps "*" and the other wildcards from matching a name that begins with "_"; such a name
    // needs a literal "_" in the pattern.
    if (blocked(0, 0)) return false;
    // For "ab.c" and "*.C" the star first takes nothing; "." fails against "a" and then "b", each
    // failure moving star_n on by one, until ".c" fits at position 2 and both texts end together.
    size_t n = 0, p = 0;
    size_t star_p = std::string::npos, star_n = 0;  // the latest "*"
    for (;;) {
        bool ok = true;
        // The pattern is used up. Characters left in the name make this attempt fail, but a "*"
        // may still take them.
        if (p == pattern.size()) {
            if (n == name.size()) return true;
            ok = false;
        } else {
            unsigned char c = byte_at(pattern, p);
            size_t length = element_length(pattern, p);
            if (c == ANY_STRING) {
                ++p;
                star_p = p;
                star_n = n;
                // The star starts by taking nothing. This position is given up when another
                // wildcard follows it and the name goes on with "_".
                if (!blocked(n, p)) continue;
                ok = false;
            } else if (n == name.size()) {
                ok = false;
            } else if (c == ANY_CHAR) {
                // "?" takes a whole character, a double-byte one included.
                n += char_length(name, n);
                p += 1;
            } else if (c == SET || c == NEGATED_SET) {
                size_t step = char_length(name, n);
                // A multibyte character is never covered, so a plain set refuses it and a negated
                // one such as "[%a]" accepts it.
                bool covered = step == 1 && set_covers(pattern, p + 2, p + length, upper(byte_at(name, n)));
                // True when a plain set does not cover the character or a negated one does: the
                // two failing cases in one test.
                if ((c == SET) != covered) {
                    ok = false;
                } else {
                    n += step;
                    p += length;
                }
            } else if (c < 0x20) {
                // The codes were dealt with above, so a control byte here means that the steps
                // through the pattern went wrong.
                err("internal\n");
                stop();
            } else if (length > 1) {
                // Multibyte characters must agree byte for byte; case is not ignored for them.
                if (char_length(name, n) == length && name.compare(n, length, pattern, p, length) == 0) {
                    n += length;
                    p += length;
                } else {
                    ok = false;
                }
            } else {
                if (char_length(name, n) == 1 && upper(byte_at(name, n)) == c) {
                    ++n;
                    ++p;
                } else {
                    ok = false;
                }
            }
        }
        if (ok) continue;
        // Retry the latest "*" one character further on.
        for (;;) {
            // The match fails for good when there was no star, or when the latest one has already
            // taken the name to its end.
            if (star_p == std::string::npos || star_n == name.size()) return false;
            // Moves by a whole character, so an attempt never begins in the middle of one.
            star_n += char_length(name, star_n);
            // Positions where a "_" meets a wildcard are skipped at once and the star grows
            // further.
            if (!blocked(star_n, star_p)) break;
        }
        n = star_n;
        p = star_p;
    }
}

std::string join_path(const std::string& directory, const std::string& name) {
    if (directory.size() > path_limit) {
        err("Path name length exceed\n");
        stop();
    }
    std::string result = directory;
    // An empty directory stands for the root, so "" and "usr" give "/usr".
    if (result.empty() || result.back() != '/') result += '/';
    result += name;
    // A result of 126 bytes passes, one of 127 ends the program.
    if (result.size() > path_limit) {
        err("Path name length exceed\n");
        stop();
    }
    return result;
}

}  // namespace wildcard

std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments) {
    std::vector<std::string> results;
    results.reserve(arguments.size() + 8);
    bool unmatched = false;
    for (const std::string& word : arguments) {
        // Tested before expansion, since the brace and tilde steps build longer texts out of the
        // word.
        if (word.size() >= wildcard::word_limit) wildcard::fatal_too_long();
        std::vector<std::string> alternatives = wildcard::expand_braces(wildcard::expand_tilde(word));
        // Marks where this word's results begin. Sorting starts there, so the words keep their
        // order while the results of one word are sorted by bytes; "{b,a}" thus gives "a" before
        // "b".
        size_t first = results.size();
        for (const std::string& alternative : alternatives)
            if (!wildcard::expand_pattern(alternative, results)) unmatched = true;
        std::sort(results.begin() + static_cast<std::ptrdiff_t>(first), results.end());
    }
    // Reported after all words are done. One alternative without a match is enough to end the
    // program, even when others found files.
    if (unmatched) {
        err("マッチするファイルやディレクトリがありません。\n");
        host::exit_process(1);
    }
    return results;
}
