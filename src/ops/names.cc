// Member name conversions (-C and -c), Shift-JIS aware and length-preserving.
#include "ops/names.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "ops/options.h"
#include "text/sjis.h"

namespace ops {

namespace {

namespace sjis = text::sjis;

/// The bytes that -C 2 turns into '_'.
constexpr char special_chars[] = "\"%+,-; <=>[]`|";
constexpr char replacement_char = '_';

/// Case conversion of the bytes from begin up to end (or a zero byte).
void convert_case(unsigned char* p, const unsigned char* end, bool to_upper) {
    // Node and extension come as separate ranges, so `end` may lie before the terminator.
    while (p < end && *p != 0) {
        unsigned char b = *p;
        if (sjis::lead(b)) {
            // A lead byte with nothing after it in the range ends the walk: the node of "a\x83.b"
            // stops here, and the period is not taken for a second byte.
            if (p + 1 >= end || p[1] == 0) return;
            if (b == sjis::full_width_latin_lead) {
                // Full-width cases lie 0x21 apart, not 0x20 as in ASCII: second byte 0x81 becomes
                // 0x60.
                if (to_upper && p[1] >= 0x81 && p[1] <= 0x9A)
                    p[1] = uint8_t(p[1] - 0x21);
                else if (!to_upper && p[1] >= 0x60 && p[1] <= 0x79)
                    p[1] = uint8_t(p[1] + 0x21);
            }
            // Both bytes are passed, so a second byte that looks like an ASCII letter keeps its
            // value.
            p += 2;
            continue;
        }
        if (to_upper && b >= 'a' && b <= 'z')
            *p = uint8_t(b - 0x20);
        else if (!to_upper && b >= 'A' && b <= 'Z')
            *p = uint8_t(b + 0x20);
        ++p;
    }
}

void convert_first_letter(char& c, bool to_upper) {
    // Tests one byte only, so the lead byte of a full-width letter matches neither range and
    // stays.
    if (to_upper && c >= 'a' && c <= 'z')
        c = char(c - 0x20);
    else if (!to_upper && c >= 'A' && c <= 'Z')
        c = char(c + 0x20);
}

}  // namespace

bool replace_root_separator(char* text) {
    if (!sjis::separator(static_cast<unsigned char>(text[0]))) return false;
    text[0] = replacement_char;
    return true;
}

bool replace_listed_chars(char* text, const char* set, char replacement) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    bool first_period = true;
    bool changed = false;
    size_t p = 0;
    while (t[p] != 0) {
        const unsigned char b = t[p];
        // Reading t[p + 1] stays inside the text, as t[p] is not zero and the terminator follows
        // at the latest. A lead byte without a valid second byte is handled as a single byte.
        if (sjis::wide_lead(b) && sjis::trail(t[p + 1])) {
            p += 2;
            continue;
        }
        // strchr would also find the set's own terminator, but the loop condition keeps b from
        // being zero.
        if (std::strchr(set, b) == nullptr) {
            ++p;
            continue;
        }
        if (b == '.') {
            // The first period met never counts as a relative step, so "../a.b" becomes "__/a.b",
            // while "x.y/../z.w" keeps its "..".
            const bool after_separator = !first_period && p > 0 &&
                                         (t[p - 1] == '/' || t[p - 1] == '\\' || t[p - 1] == ':');
            first_period = false;
            const unsigned char next = t[p + 1];
            if (after_separator && (next == '/' || next == '\\' || next == '.')) {
                // "/./" or "/..": the period stays and the byte after the
                // next one is passed over, unless that is the end.
                p += 2;
                // For "y./..." the caller has cut the last period, so p stands on the terminator
                // here; one more step would leave the text.
                if (t[p] != 0) ++p;
                continue;
            }
        }
        t[p] = static_cast<unsigned char>(replacement);
        changed = true;
        ++p;
    }
    return changed;
}

bool replace_extra_periods(char* text, char replacement) {
    // A plain byte search will do, since '.' is below the range of Shift-JIS second bytes.
    char* last = std::strrchr(text, '.');
    if (last == nullptr) return false;
    *last = '\0';
    // The text ends before the last period during this call: "a.tar.gz" is seen as "a.tar",
    // becomes "a_tar", and gets ".gz" back below.
    const bool changed = replace_listed_chars(text, ".", replacement);
    *last = '.';
    return changed;
}

bool convert_member_name(char* text, int level) {
    bool changed = false;
    if (level & convert_bits::root) changed |= replace_root_separator(text);
    if (level & convert_bits::special)
        changed |= replace_listed_chars(text, special_chars, replacement_char);
    if (level & convert_bits::periods) changed |= replace_extra_periods(text, replacement_char);
    return changed;
}

bool change_name_case(char* text, int level) {
    const size_t length = std::strlen(text);
    // The copy is needed because letters already in the wanted case must not count as a change.
    const std::string before(text, length);
    auto* t = reinterpret_cast<unsigned char*>(text);
    char* period = std::strrchr(text, '.');
    const size_t node_end = period != nullptr ? size_t(period - text) : length;
    const bool to_upper = (level & case_bits::lower) == 0;

    if (level & case_bits::node) convert_case(t, t + node_end, to_upper);
    if ((level & case_bits::extension) && period != nullptr)
        convert_case(t + node_end + 1, t + length, to_upper);
    if (level & case_bits::initials) {
        // With ".profile" the node is empty and text[0] is the period itself; only the 'p' after
        // it is converted.
        if (node_end > 0) convert_first_letter(text[0], to_upper);
        if (period != nullptr && period[1] != '\0') convert_first_letter(period[1], to_upper);
    }
    return std::memcmp(before.data(), text, length) != 0;
}

// One walk over the whole text, without the split at the period that change_name_case makes: a
// lead byte here takes even a period as its second byte.
void upper_sjis(char* text) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    convert_case(t, t + std::strlen(text), true);
}

void lower_sjis(char* text) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    convert_case(t, t + std::strlen(text), false);
}

}  // namespace ops
