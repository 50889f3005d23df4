#include "ops/archive.h"

#include <cstring>

#include "ops/journal.h"
#include "report/escape.h"

namespace ops {

using report::Level;

bool is_archive_extension(std::string_view extension) {
    if (extension.size() != 4 || extension[0] != '.') return false;
    // Compared as text::ascii_equal_ignoring_case compares, ASCII letters
    // upper-cased.
    char upper[3];
    for (size_t i = 0; i < 3; ++i) {
        const char c = extension[i + 1];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    const std::string_view letters(upper, 3);
    return letters == "LZH" || letters == "LHA" || letters == "LZS" || letters == "PMA";
}

bool has_archive_extension(const char* name) {
    // The extension of the final component: from the last '.' after the
    // last separator (as text::base_name finds the component), read from
    // the end.
    const size_t length = std::strlen(name);
    for (size_t i = length; i > 0; --i) {
        const char c = name[i - 1];
        if (c == '.') return is_archive_extension(std::string_view(name + i - 1, length - i + 1));
        if (c == '/' || c == '\\' || c == ':') return false;
    }
    return false;
}

namespace {

/// The spellings tried for a name without an extension, in order.
constexpr const char* added_extensions[] = {".LZH", ".lzh", ".LHA", ".lha"};

/// The status of a path's entry and, for a symbolic link, that of the file
/// it names.  known, when given, is the entry's own status, taken just now.
host::Error entry_status(const std::string& path, const host::FileStatus* known,
                         host::FileStatus& status, bool& link) {
    if (known != nullptr)
        status = *known;
    else if (host::Error e = host::lstat(path.c_str(), status))
        return e;
    link = status.is_symlink;
    return link ? host::stat(path.c_str(), status) : host::Error();
}

/// The archive found at path (given: the argument itself): a symbolic link
/// stands for the file it names, which is edited or replaced, and the files
/// written beside it go beside that file.  A FIFO, device or socket is
/// ignored as a path of that kind is, before anything opens it (which could
/// wait for ever).
Outcome found_at(const std::string& path, bool given, bool link, const Context& context,
                 ArchiveName& archive) {
    if (!archive.status.is_regular && !archive.status.is_directory) {
        context.report.ignored(Level::findings,
                               "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                               context.report.program(), path.c_str());
        return Outcome::ignored;
    }
    archive.as_given = given && !link;
    if (archive.as_given) {
        archive.path.clear();
        return Outcome::done;
    }
    archive.path = path;
    if (!link) return Outcome::done;
    if (host::Error e = host::resolve_links(path, archive.path)) {
        context.report.call_failed(Level::errors, "%s: stat(): ", path.c_str(), e);
        return Outcome::failed;
    }
    return Outcome::done;
}

}  // namespace

Outcome resolve_archive_name(const std::string& argument, const host::FileStatus* entry,
                             const Context& context, ArchiveName& archive) {
    report::Reporter& report = context.report;
    // The final component's last '.', if any, read from the end (the
    // component as text::base_name finds it).
    size_t mark = argument.size();
    while (mark > 0 && argument[mark - 1] != '.' && argument[mark - 1] != '/' &&
           argument[mark - 1] != '\\' && argument[mark - 1] != ':')
        --mark;
    const bool bare = mark == 0 || argument[mark - 1] != '.';
    if (!bare && !context.options.force &&
        !is_archive_extension(std::string_view(argument).substr(mark - 1))) {
        report.ignored(Level::findings, "%s: %s\t : Extension is not LZH; ignored.\n",
                       report.program(), argument.c_str());
        return Outcome::ignored;
    }
    bool link = false;
    const host::Error as_written = entry_status(argument, entry, archive.status, link);
    if (!as_written) return found_at(argument, true, link, context, archive);
    report.call_failed(Level::traces, "%s: stat(): ", argument.c_str(), as_written);
    if (bare) {
        for (const char* extension : added_extensions) {
            const std::string candidate = argument + extension;
            if (!entry_status(candidate, nullptr, archive.status, link))
                return found_at(candidate, false, link, context, archive);
        }
    }
    const std::string missing = bare ? argument + added_extensions[0] : argument;
    // Asked once more, as the first spelling: a name found now is the
    // archive (an earlier query failed in passing), and a failure is told
    // with the error of this query.
    const host::Error e = entry_status(missing, nullptr, archive.status, link);
    if (!e) return found_at(missing, missing == argument, link, context, archive);
    report.call_failed(Level::errors, "%s: stat(): ", missing.c_str(), e);
    return Outcome::failed;
}

namespace {

/// True when the locked file, whose status is `locked`, is the file that
/// the listing found under its name and has not changed since before that
/// listing began.  Whatever changes a file's names (a file renamed over it,
/// a link made to it or removed, the file moved) changes its ctime, so such
/// a file still has the name the listing saw, whoever held its lock between
/// this run's open and its lock.  And a journal is made only under the
/// archive's lock, by a pass that writes the archive only after its journal
/// (which changes the ctime too): a journal that the listing did not show,
/// under this name or another of the file's, holds nothing to undo in a
/// file unchanged since.
bool unchanged_since_listing(const ListedArchive& listed, const host::FileStatus& locked) {
    return listed.stamp && locked.device == listed.device && locked.inode == listed.inode &&
           listed.stamp->predates(locked);
}

}  // namespace

host::Error LockedArchive::open(const std::string& path, host::Mode mode, int wait_seconds,
                                const std::function<void()>& waiting, const ListedArchive* listed) {
    journal_ruled_out_ = false;
    temp_files_listed_ = true;
    // Each round that finds the path replaced was caused by another run that
    // finished its change; the bound only guards against a path that is
    // replaced without end.
    for (int round = 0; round < 1000; ++round) {
        if (host::Error e = file_.open(path.c_str(), mode, host::File::Kind::left_to_caller))
            return e;
        if (host::Error e = file_.lock(wait_seconds, round == 0 ? waiting : nullptr)) return e;
        if (host::Error e = file_.status(status_)) return e;
        if (status_.is_directory) return host::error_is_directory();
        if (!status_.is_regular) return host::error_special();
        if (round == 0 && listed != nullptr && unchanged_since_listing(*listed, status_)) {
            // A file of several names may have journals under the others.
            journal_ruled_out_ = !listed->journal &&
                                 (status_.links <= 1 || !listed->other_journals);
            temp_files_listed_ = listed->temp_files;
            return host::Error();
        }
        host::FileStatus now;
        if (host::Error e = host::stat(path.c_str(), now)) return e;
        if (now.same_file(status_)) return host::Error();
        (void)file_.close();
    }
    return host::error_invalid();
}

bool LockedArchive::recover(const std::string& path, const Context& context) {
    if (journal_ruled_out_) {
        // The temporary files looked for are those of the listing: where it
        // showed none, there is nothing to look up.
        if (temp_files_listed_) remove_temp_files(path, status_, context);
        return true;
    }
    switch (recover_at_lock(path, status_, context)) {
        case Recovery::failed: return false;
        case Recovery::rolled_back:
            if (host::Error e = file_.status(status_)) {
                context.report.call_failed(Level::errors, "%s: fstat(): ", path.c_str(), e);
                return false;
            }
            return true;
        default: return true;
    }
}

static_assert(lzh::max_header_size + 2 <= host::File::view_limit, "a header fits in one view");

const uint8_t* FileSource::view(int64_t offset, size_t count, size_t& got, bool& failed) {
    failed = false;
    const uint8_t* bytes = file_.view(offset, count, got);
    if (got < count && file_.error()) {
        error_ = file_.last_error();
        failed = true;
    }
    return bytes;
}

void report_walk_failure(lzh::Event event, const lzh::MemberWalker& walker,
                         const FileSource& source, const std::string& path,
                         report::Reporter& report) {
    const char* name = path.c_str();
    switch (event) {
        case lzh::Event::not_archive:
            if (walker.not_archive_reason() == lzh::NotArchive::level)
                report.out(Level::traces, "%s: %s\t : Header level is not 0/1/2; ignored.\n",
                           report.program(), name);
            else
                report.out(Level::traces, "%s: %s\t : Header method is not -lh?-; ignored.\n",
                           report.program(), name);
            report.ignored(Level::findings, "%s: %s\t : Not an LZH file; ignored.\n",
                           report.program(), name);
            break;
        case lzh::Event::cut_short:
            report.err(Level::errors, "%s: %s\t : Archive is truncated.\n", report.program(), name);
            break;
        case lzh::Event::broken:
            report.err(Level::errors, "%s: %s\t : Damaged header; processing stopped.\n",
                       report.program(), name);
            break;
        case lzh::Event::read_error:
            switch (walker.failed_part()) {
                case lzh::Part::base_header:
                    report.err(Level::errors, "%s: fread(): Error reading a level 0/1 header.\n",
                               report.program());
                    break;
                case lzh::Part::extended_header:
                    report.err(Level::errors, "%s: fread(): Error reading an extended header.\n",
                               report.program());
                    break;
                case lzh::Part::level2_header:
                    report.err(Level::errors, "%s: fread(): Error reading a level 2 header.\n",
                               report.program());
                    break;
                default:
                    report.call_failed(Level::errors, "%s: fread(): ", name, source.error());
                    break;
            }
            break;
        default: break;
    }
}

std::string member_label(const lzh::Member& member) {
    std::string label;
    if (auto dir = member.dir_name()) {
        for (char c : member.bytes_of(*dir)) label += (uint8_t(c) == 0xFF) ? '/' : c;
    }
    if (auto file = member.file_name()) label += member.bytes_of(*file);
    return report::escape_controls(label);
}

}  // namespace ops
