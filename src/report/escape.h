// Bytes from an archive as messages show them.
#pragma once

#include <string>
#include <string_view>

namespace report {

/// The bytes with every control byte (below 0x20, and 0x7F) written as an
/// escape, so that a name taken from an archive can neither drive the
/// terminal nor begin a line of output of its own: \a \b \t \n \v \f \r as
/// letters, the others as three octal digits (\033, \177).  Every other byte
/// stays as it is, a backslash and the bytes of a double-byte character
/// included.
std::string escape_controls(std::string_view bytes);

}  // namespace report
