/*
 * Settles which configuration file is read, giving it as an "@PATH" word or as an empty string for
 * none. config_request scans the command line without messages and returns a ConfigRequest, which
 * find_config_file turns into that word. Only a search request touches the file system: it tries
 * the paths of config_candidates in order and stops at the first that exists. No state is kept
 * between calls.
 */
#include "cli/config_file.h"

#include <string_view>

#include "cli/option_scanner.h"
#include "cli/options.h"
#include "host/host.h"
#include "report/reporter.h"

namespace cli {

namespace {

/// Takes every message and shows none: the words are scanned again, with
/// their messages, when they are parsed.
class Discard final : public report::Sink {
public:
    void write(host::Stream, std::string_view) override {}
    void flush(host::Stream) override {}
    host::Error failure(host::Stream) const override { return host::Error(); }
};

/// A directory with one separator at its end.
std::string with_separator(std::string directory) {
    // back() needs a non-empty string; the callers check the first character before they call.
    if (directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace

ConfigRequest config_request(const std::vector<std::string>& words, Ordering ordering) {
    ConfigRequest request;
    // The scanner works on a copy, so the caller's words stay as they are whatever it does to its
    // list.
    std::vector<std::string> scanned = words;
    if (scanned.empty()) return request;
    Discard discard;
    report::Reporter quiet("", 0, false, discard);
    OptionScanner scanner(scanned, short_options, long_options, ordering, quiet);
    for (;;) {
        ScanStep step = scanner.next();
        if (std::holds_alternative<NoMoreOptions>(step)) break;
        const FoundOption* found = std::get_if<FoundOption>(&step);
        // Steps that are neither an option nor the end are passed over, so an error early in the
        // line does not hide a later --config.
        if (found == nullptr) continue;
        // Each hit replaces the whole request, so the last one wins and no file name is left over:
        // "--config=a --no-config" ends as none with an empty file.
        if (found->letter == long_only::config)
            request = {ConfigRequest::Kind::named, *found->argument};
        if (found->letter == long_only::no_config) request = {ConfigRequest::Kind::none, {}};
    }
    return request;
}

std::vector<std::string> config_candidates(const char* home, const char* config_home,
                                           const char* system_file) {
    std::vector<std::string> candidates;
    const bool has_home = home != nullptr && home[0] != '\0';
    if (has_home) {
        for (const char* name : {".stamper", "_stamper"})
            candidates.push_back(with_separator(home) + name);
    }
    // A relative XDG_CONFIG_HOME is no directory of the user's (it would
    // name one under the current directory): the default stands.
    if (config_home != nullptr && config_home[0] == '/')
        candidates.push_back(with_separator(config_home) + "stamper/config");
    else if (has_home)
        candidates.push_back(with_separator(home) + ".config/stamper/config");
    if (system_file != nullptr && system_file[0] != '\0') candidates.emplace_back(system_file);
    return candidates;
}

std::string find_config_file(const ConfigRequest& request, const std::optional<std::string>& home,
                             const std::optional<std::string>& config_home) {
    switch (request.kind) {
        case ConfigRequest::Kind::none: return std::string();
        // Existence is not checked here, so a wrong name shows up when the file is read and is not
        // silently skipped.
        case ConfigRequest::Kind::named: return "@" + request.file;
        case ConfigRequest::Kind::search: break;
    }
    for (const std::string& candidate :
         config_candidates(home ? home->c_str() : nullptr,
                           config_home ? config_home->c_str() : nullptr, system_config_file))
        if (host::exists(candidate.c_str())) return "@" + candidate;
    return std::string();
}

}  // namespace cli
