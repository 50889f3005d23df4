// Member name conversions of the header edit pass: -C (root separator,
// special characters, extra periods become '_') and -c (case of node,
// extension and their first letters).  Both work in place on a
// zero-terminated Shift-JIS text and never change its length.
#pragma once

/// -C: the steps selected by Settings.convert_level (1 root separator,
/// 2 special characters, 4 extra periods).  1 when the text changed.
int convert_member_name(char* text);

/// -c: the case changes selected by Settings.chcase_level (1 node,
/// 2 extension, 4 first letters, 8 lower instead of upper case).  1 when
/// the text changed.
int change_name_case(char* text);

/// A leading '/', '\\' or 0xFF becomes '_'.  1 when it was replaced.
int replace_root_separator(char* text);

/// Replaces every byte of set (outside double-byte characters) by
/// replacement; a period of the set stays in "/./", "/.." and the like.
/// 1 when at least one byte was replaced.
int replace_listed_chars(char* text, const char* set, char replacement);

/// Every period but the last becomes replacement (but for those that stay
/// in relative path steps).  0 when the text has no period.
int replace_extra_periods(char* text, char replacement);

/// ASCII and full-width Latin letters to upper / lower case, in place.
void upper_sjis(char* text);
void lower_sjis(char* text);
