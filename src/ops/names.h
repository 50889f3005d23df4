// Member name conversions: -C (a root separator, special characters and
// extra periods become '_') and -c (the case of node, extension and their
// first letters).  Both work in place on one zero-terminated Shift-JIS name
// of at most 255 bytes and never change its length.
#pragma once

namespace ops {

/// -C with a level of convert_bits.  True when the text changed.
bool convert_member_name(char* text, int level);

/// -c with a level of case_bits.  True when the text changed.
bool change_name_case(char* text, int level);

/// A leading '/', '\\' or 0xFF becomes '_'.
bool replace_root_separator(char* text);

/// Replaces every byte of set (outside double-byte characters) by
/// replacement; a period of the set stays in "/./", "/.." and the like.
bool replace_listed_chars(char* text, const char* set, char replacement);

/// Every period but the last becomes replacement (but for those that stay
/// in relative path steps).
bool replace_extra_periods(char* text, char replacement);

/// ASCII and full-width Latin letters to upper / lower case, in place.
void upper_sjis(char* text);
void lower_sjis(char* text);

}  // namespace ops
