#include "driver/candidates.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ops/archive.h"
#include "ops/journal.h"

namespace driver {

namespace {

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The name without its extension (all of it when it has none).
std::string_view stem_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

/// The extension of a name's final component ("" for none), as
/// text::file_extension finds it: from the last '.' after the last
/// separator.  Read from the end, without a copy.
std::string_view extension_of(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i) {
        const char c = name[i - 1];
        if (c == '.') return name.substr(i - 1);
        if (c == '/' || c == '\\' || c == ':') break;
    }
    return {};
}

/// The letters of a short extension (with its '.') upper-cased, as
/// text::ascii_equal_ignoring_case compares them; "" when it is longer.
struct UpperExtension {
    explicit UpperExtension(std::string_view extension) : size(extension.size()) {
        if (size > sizeof letters) {
            size = 0;
            return;
        }
        for (size_t i = 0; i < size; ++i) {
            const char c = extension[i];
            letters[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    }
    bool is(std::string_view upper) const { return std::string_view(letters, size) == upper; }
    char letters[4] = {};
    size_t size;
};

/// True for the extensions of the files written beside an archive: the
/// backup, the kept Mac file and the numbered garbage files.
bool is_written_extension(std::string_view extension) {
    if (extension.size() != 4) return false;
    const UpperExtension upper(extension);
    if (upper.is(".BAK") || upper.is(".MAC")) return true;
    return std::all_of(extension.begin() + 1, extension.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

/// has_candidate_name with the name's extension found already.
bool is_candidate(const std::string& name, std::string_view extension,
                  const CandidateRules& rules) {
    if (is_work_file_name(name)) return false;
    if (rules.force || ops::is_archive_extension(extension)) return true;
    if (!rules.unshell) return false;
    const UpperExtension upper(extension);
    return upper.is(".EXE") || upper.is(".COM") || upper.is(".X") || upper.is(".R");
}

}  // namespace

bool is_work_file_name(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    return ends_with(name, ".stamper-tmp") || ends_with(name, ".stamper-journal");
}

bool has_candidate_name(const std::string& name, const CandidateRules& rules) {
    return is_candidate(name, extension_of(name), rules);
}

Candidates::Candidates(const std::vector<host::Entry>& listing, const CandidateRules& rules)
    : listing_(listing), rules_(rules), taken_(listing.size(), false) {
    // Each entry told once: a candidate, and one whose extension is that of
    // a file written beside an archive, to be held against the stems.
    std::vector<bool> written(listing.size(), false);
    bool any_written = false;
    for (size_t i = 0; i < listing.size(); ++i) {
        const host::Entry& entry = listing[i];
        // Whatever its kind: a journal's name in the way is looked at too.
        if (ops::is_journal_name(entry.name)) journals_.push_back(entry.name);
        const std::string_view extension = extension_of(entry.name);
        if (!is_candidate(entry.name, extension, rules)) continue;
        taken_[i] = true;
        if (is_written_extension(extension)) written[i] = any_written = true;
    }
    std::sort(journals_.begin(), journals_.end());
    // The stems are needed only where a file may be one written beside an
    // archive.
    if (!any_written) return;
    for (size_t i = 0; i < listing.size(); ++i)
        if (taken_[i] && !written[i] && listing[i].kind != host::EntryKind::directory)
            stems_.push_back(stem_of(listing[i].name));
    std::sort(stems_.begin(), stems_.end());
    for (size_t i = 0; i < listing.size(); ++i)
        if (written[i])
            taken_[i] = !std::binary_search(stems_.begin(), stems_.end(), stem_of(listing[i].name));
}

bool Candidates::has_journal(const std::string& name) const {
    return !journals_.empty() &&
           std::binary_search(journals_.begin(), journals_.end(), ops::journal_name(name));
}

bool Candidates::contains(const std::string& name) const {
    const std::string_view extension = extension_of(name);
    if (!is_candidate(name, extension, rules_)) return false;
    if (!is_written_extension(extension)) return true;
    return !std::binary_search(stems_.begin(), stems_.end(), stem_of(name));
}

}  // namespace driver
