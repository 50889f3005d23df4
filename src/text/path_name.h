// Path names as MS-DOS programs take them: '/', '\\' and ':' end a
// directory or drive part, and an extension is the final component's last
// '.' on.  The byte-wise scan is the program's own: a Shift-JIS second
// byte 0x5C is taken for a separator, as the archives' own tools took it.
#pragma once

#include <string>
#include <string_view>

namespace text {

/// The final component of a path (after the last '/', '\\' or ':').
const char* base_name(const char* path);

/// True when a and b are the same but for the case of ASCII letters.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

/// The extension of the final component of path, from its last '.' on (the
/// '.' included), or "" when the final component has none.
std::string file_extension(const std::string& path);

/// True when the final component of path has the extension (".BAK"), in
/// any case.
bool has_extension(const std::string& path, std::string_view extension);

/// The path with the extension of its final component removed (a dot in a
/// directory name is not an extension).
std::string strip_extension(const std::string& path);

}  // namespace text
