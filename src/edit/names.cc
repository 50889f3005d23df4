// Member name conversions (-C and -c), Shift-JIS aware and length-preserving.
#include "edit/names.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/settings.h"

namespace {

/// The bytes that -C 2 turns into '_'.
constexpr char special_chars[] = "\"%+,-; <=>[]`|";
// A single byte, so putting it in place of another byte never changes a name's length.
constexpr char replacement_char = '_';

/// Lead bytes of the separator scan and the special-character replacement.
bool lead_byte_wide(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFD); }
/// Lead bytes of the case conversion.
bool lead_byte_case(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Zero is not in either range, so a lead byte directly before the terminator never makes a scan
// jump past the end.
bool second_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// 0xFF is the directory separator inside LHA extended headers, so it counts beside the two
// slashes.
bool separator(unsigned char b) { return b == '/' || b == '\\' || b == 0xFF; }

/// Case conversion of the bytes from begin up to end (or a zero byte).
void convert_case(unsigned char* p, const unsigned char* end, bool to_upper) {
    while (p < end && *p != 0) {
        unsigned char b = *p;
        if (lead_byte_case(b)) {
            // A lead byte without its second byte ends the conversion; it is left as it is.
            if (p + 1 >= end || p[1] == 0) return;
            // Under lead byte 0x82 the full-width capitals have second bytes 0x60 to 0x79 and the
            // small letters 0x81 to 0x9A, 0x21 apart: 0x82 0x81 becomes 0x82 0x60. Other pairs are
            // stepped over whole, so a second byte of 0x61 is not mistaken for "a".
            if (b == 0x82) {
                if (to_upper && p[1] >= 0x81 && p[1] <= 0x9A) p[1] = uint8_t(p[1] - 0x21);
                else if (!to_upper && p[1] >= 0x60 && p[1] <= 0x79) p[1] = uint8_t(p[1] + 0x21);
            }
            p += 2;
            continue;
        }
        if (to_upper && b >= 'a' && b <= 'z') *p = uint8_t(b - 0x20);
        else if (!to_upper && b >= 'A' && b <= 'Z') *p = uint8_t(b + 0x20);
        ++p;
    }
}

// ASCII letters alone are converted here; the lead byte of a double-byte character falls outside
// both ranges.
void convert_first_letter(char& c, bool to_upper) {
    if (to_upper && c >= 'a' && c <= 'z') c = char(c - 0x20);
    else if (!to_upper && c >= 'A' && c <= 'Z') c = char(c + 0x20);
}

}  // namespace

// An empty text is fine: its terminator is no separator.
int replace_root_separator(char* text) {
    if (!separator(static_cast<unsigned char>(text[0]))) return 0;
    text[0] = replacement_char;
    return 1;
}

int replace_listed_chars(char* text, const char* set, char replacement) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    const size_t set_length = std::strlen(set);
    bool first_period = true;
    int changed = 0;
    size_t p = 0;
    while (t[p] != 0) {
        const unsigned char b = t[p];
        // Double-byte characters are passed over whole, since their second byte may equal a listed
        // character such as "[" or "|".
        if (lead_byte_wide(b) && second_byte(t[p + 1])) {
            p += 2;
            continue;
        }
        if (std::memchr(set, b, set_length) == nullptr) {
            ++p;
            continue;
        }
        if (b == '.') {
            // The first period met never counts as a path step. With "." as the set, "x.y/./z"
            // becomes "x_y/./z": the period after "x" is replaced, the one between the slashes
            // stays.
            const bool after_separator =
                !first_period && p > 0 && (t[p - 1] == '/' || t[p - 1] == '\\' || t[p - 1] == ':');
            first_period = false;
            // At the end of the text this reads the terminator, which matches none of the three.
            const unsigned char next = t[p + 1];
            if (after_separator && (next == '/' || next == '\\' || next == '.')) {
                // "/./" or "/..": the period stays and the byte after the
                // next one is passed over, unless that is the end.
                p += 2;
                if (t[p] != 0) ++p;
                continue;
            }
        }
        t[p] = static_cast<unsigned char>(replacement);
        changed = 1;
        ++p;
    }
    return changed;
}

int replace_extra_periods(char* text, char replacement) {
    char* last = std::strrchr(text, '.');
    if (last == nullptr) return 0;
    *last = '\0';
    // The text is cut at its last period for the duration of the call, so neither that period nor
    // the extension is seen: "a.b.lzh" becomes "a_b.lzh". A period is never the second byte of a
    // Shift-JIS character, so the search cannot hit half of one.
    const int changed = replace_listed_chars(text, ".", replacement);
    *last = '.';
    return changed;
}

int convert_member_name(char* text) {
    const int level = Settings.convert_level;
    int changed = 0;
    // The steps build on each other's result. The special characters hold no period, so the last
    // step still finds all of them.
    if (level & 1) changed |= replace_root_separator(text);
    if (level & 2) changed |= replace_listed_chars(text, special_chars, replacement_char);
    if (level & 4) changed |= replace_extra_periods(text, replacement_char);
    return changed;
}

int change_name_case(char* text) {
    const int level = Settings.chcase_level;
    const size_t length = std::strlen(text);
    // The conversions report nothing themselves, so the original is kept for the comparison at the
    // end.
    const std::string before(text, length);
    auto* t = reinterpret_cast<unsigned char*>(text);
    char* period = std::strrchr(text, '.');
    // Without a period the whole text is the node, and the extension steps are skipped.
    const size_t node_end = period != nullptr ? size_t(period - text) : length;
    const bool to_upper = (level & 8) == 0;

    if (level & 1) convert_case(t, t + node_end, to_upper);
    if ((level & 2) && period != nullptr) convert_case(t + node_end + 1, t + length, to_upper);
    // Level 4 alone turns "abc.txt" into "Abc.Txt"; level 12 turns "README.TXT" into "rEADME.tXT".
    if (level & 4) {
        // False for an empty text and for one beginning with its only period, where text[0] is no
        // letter of a node.
        if (node_end > 0) convert_first_letter(text[0], to_upper);
        if (period != nullptr && period[1] != '\0') convert_first_letter(period[1], to_upper);
    }
    // Comparing the old length is enough because no conversion changes it.
    return std::memcmp(before.data(), text, length) != 0 ? 1 : 0;
}

void upper_sjis(char* text) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    convert_case(t, t + std::strlen(text), true);
}

void lower_sjis(char* text) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    convert_case(t, t + std::strlen(text), false);
}
