// The system's own text for an error as the program shows it in the tests'
// locale (the program writes it for errors without an MS-DOS text).
#pragma once

#include <string>

namespace e2e {

/// strerror(error) as the program gets it under the tests' default locale.
std::string system_text(int error);

}  // namespace e2e
