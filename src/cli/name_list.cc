/*
 * Reads a whole list into memory, splits it into names and appends them to the caller's vector,
 * reporting any failure through the Reporter.
 */
#include "cli/name_list.h"

#include "host/host.h"

namespace cli {

std::optional<std::vector<std::string>> split_names(std::string_view content, bool null_separated) {
    const char separator = null_separated ? '\0' : '\n';
    // Checked before any splitting, so a list in the wrong form yields no names at all rather than
    // some.
    if (!null_separated && content.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> names;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find(separator, at);
        if (end == std::string_view::npos) end = content.size();
        // Drops empty pieces: "a\n\nb" gives a and b, and a missing final line end does not lose
        // b.
        if (end > at) names.emplace_back(content.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

bool read_name_list(const std::string& list, bool null_separated, std::vector<std::string>& names,
                    report::Reporter& report) {
    const bool from_input = list == standard_input_list;
    std::string content;
    bool opened = false;
    if (host::Error e = host::read_text(from_input ? nullptr : list.c_str(), content, opened)) {
        // Tells which step failed, so the message can name it.
        if (opened)
            report.err_always("%s: read(): ", report.program());
        else
            report.err_always("%s: fopen(): ", report.program());
        report.error_text(from_input ? report.text("standard input").c_str() : list.c_str(), e);
        return false;
    }
    std::optional<std::vector<std::string>> found = split_names(content, null_separated);
    if (!found) {
        report.err_always(
            "%s: %s\t : The list holds a NUL byte; give --null (-0) to read a list of "
            "NUL-separated names.\n",
            report.program(), list.c_str());
        return false;
    }
    // Reached only after the complete list was read and split; on failure the caller's names are
    // unchanged.
    for (std::string& name : *found) names.push_back(std::move(name));
    return true;
}

}  // namespace cli
