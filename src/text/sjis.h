// Shift-JIS (code page 932) byte classes.  Member names inside archives are
// Shift-JIS whatever the locale; a lead byte and the byte after it form one
// character that is never split and whose second byte is never taken for a
// separator, a special character or a letter.  Two places disagree on the
// lead bytes, and each keeps its own range.
#pragma once

#include <cstdint>

namespace text::sjis {

/// Lead bytes of the separator scan and the special-character replacement:
/// 0x80-0x9F and 0xE0-0xFD.
constexpr bool wide_lead(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFD); }

/// Lead bytes of the case conversion and of argument text in a Shift-JIS
/// locale: 0x81-0x9F and 0xE0-0xFC.
constexpr bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

/// Second bytes of a double-byte character: 0x40-0x7E and 0x80-0xFC.
constexpr bool trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

/// The lead byte of a full-width Latin letter.
constexpr uint8_t full_width_latin_lead = 0x82;

/// Directory separators inside member names.
constexpr bool separator(uint8_t b) { return b == '/' || b == '\\' || b == 0xFF; }

}  // namespace text::sjis
