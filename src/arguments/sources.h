// Option sources besides the command line: the configuration file and the
// environment variable STAMPER.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/reporter.h"

namespace arguments {

/// The configuration file found for a run.
struct ConfigFile {
    std::string word;         ///< "@PATH" of the file to read, or empty
    std::string passed_over;  ///< a current-directory file not read, or empty
};

/// Looks for ".stamper", then "_stamper", in the home directory (home, the
/// value of HOME), the program's directory and the current directory, in
/// this order.  A file of
/// the current directory is read only when it belongs to the user running
/// the program and no one else may write it; otherwise it is passed over
/// as if absent (the first one passed over is kept for the message).
ConfigFile find_config_file(const char* invocation_path, const std::optional<std::string>& home);

/// After the options are parsed (the verbosity is known): the message
/// about a passed-over file, at verbosity above 0, on standard error.
void report_passed_over(const ConfigFile& config, report::Reporter& report);

/// Appends the words of the environment variable's value; false when it is
/// not set.
bool insert_environment_options(std::vector<std::string>& words,
                                const std::optional<std::string>& value);

/// Splits value into words by the quoting rules of the environment variable.
std::vector<std::string> split_words(const char* value);

}  // namespace arguments
