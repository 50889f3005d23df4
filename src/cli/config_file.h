// The configuration file: looked for in the user's and the system's
// places only (never in the current directory), or named on the command
// line (--config=FILE), or none (--no-config).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_scanner.h"

namespace cli {

/// The file of the system's configuration.
inline constexpr const char* system_config_file = "/etc/stamper.conf";

/// What the command line asks of the configuration file.
struct ConfigRequest {
    enum class Kind {
        search,  ///< the first of config_candidates() that exists
        named,   ///< --config=FILE: that file, wherever it is
        none,    ///< --no-config
    };
    Kind kind = Kind::search;
    std::string file;  ///< the file of --config
};

/// The request of the words (the command line with its @ files, and the
/// words of STAMPER; words[0] is the invocation path): the last --config or
/// --no-config among the options, as the option parser would find them.
/// Nothing is reported; a wrong command line is reported when the words
/// are parsed.
ConfigRequest config_request(const std::vector<std::string>& words, Ordering ordering);

/// The places looked in, in order: in HOME ".stamper" and "_stamper", then
/// XDG_CONFIG_HOME (if absolute, else HOME/.config) + "/stamper/config",
/// then the system's file.  home and config_home may be null or empty (not
/// set).
std::vector<std::string> config_candidates(const char* home, const char* config_home,
                                           const char* system_file);

/// "@PATH" of the configuration file to read, or empty when there is none;
/// home and config_home are the values of HOME and XDG_CONFIG_HOME.  A
/// candidate counts when a status query of it succeeds, whatever it is (a
/// directory named .stamper is then refused as the file is read).
std::string find_config_file(const ConfigRequest& request, const std::optional<std::string>& home,
                             const std::optional<std::string>& config_home);

}  // namespace cli
