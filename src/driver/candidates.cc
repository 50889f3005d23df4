#include "driver/candidates.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ops/archive.h"
#include "ops/journal.h"
#include "text/path_name.h"

namespace driver {

namespace {

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The name without its extension (all of it when it has none).
std::string stem_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

/// The extension of a name's final component ("" for none), as
/// text::file_extension finds it, without a copy.
std::string_view extension_of(const std::string& name) {
    const char* dot = std::strrchr(text::base_name(name.c_str()), '.');
    return dot == nullptr ? std::string_view() : std::string_view(dot);
}

/// True for the extensions of the files written beside an archive: the
/// backup, the kept Mac file and the numbered garbage files.
bool has_written_extension(const std::string& name) {
    const std::string_view extension = extension_of(name);
    if (text::ascii_equal_ignoring_case(extension, ".BAK") ||
        text::ascii_equal_ignoring_case(extension, ".MAC"))
        return true;
    return extension.size() == 4 && std::all_of(extension.begin() + 1, extension.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_work_file_name(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    return ends_with(name, ".stamper-tmp") || ends_with(name, ".stamper-journal");
}

bool has_candidate_name(const std::string& name, const CandidateRules& rules) {
    if (is_work_file_name(name)) return false;
    if (rules.force || ops::has_archive_extension(name.c_str())) return true;
    if (!rules.unshell) return false;
    const std::string_view extension = extension_of(name);
    for (const char* executable : {".EXE", ".COM", ".X", ".R"})
        if (text::ascii_equal_ignoring_case(extension, executable)) return true;
    return false;
}

Candidates::Candidates(const std::vector<host::Entry>& listing, const CandidateRules& rules)
    : rules_(rules) {
    for (const host::Entry& entry : listing) {
        if (entry.kind != host::EntryKind::directory && has_candidate_name(entry.name, rules) &&
            !has_written_extension(entry.name))
            stems_.push_back(stem_of(entry.name));
        // Whatever its kind: a journal's name in the way is looked at too.
        if (ops::is_journal_name(entry.name)) journals_.push_back(entry.name);
    }
    std::sort(stems_.begin(), stems_.end());
    std::sort(journals_.begin(), journals_.end());
}

bool Candidates::has_journal(const std::string& name) const {
    return !journals_.empty() &&
           std::binary_search(journals_.begin(), journals_.end(), ops::journal_name(name));
}

bool Candidates::contains(const std::string& name) const {
    if (!has_candidate_name(name, rules_)) return false;
    if (!has_written_extension(name)) return true;
    return !std::binary_search(stems_.begin(), stems_.end(), stem_of(name));
}

}  // namespace driver
