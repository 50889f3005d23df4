#include "driver/dispatch.h"

#include <optional>
#include <vector>

#include "host/host.h"
#include "ops/session.h"

namespace driver {

using ops::Outcome;
using report::Level;

Outcome Dispatcher::dispatch_path(const std::string& path) {
    // The entry itself, and what a link names; the session is told the
    // first, so that it need not ask again.
    host::FileStatus entry;
    host::FileStatus status;
    host::Error e = host::lstat(path.c_str(), entry);
    status = entry;
    if (!e && status.is_symlink) e = host::stat(path.c_str(), status);
    if (!e) {
        if (status.is_directory) {
            if (options_.recursive) return recurse_directory(path);
            report_.err(Level::findings, "%s: %s\t : Is a directory; ignored.\n",
                        report_.program(), path.c_str());
            return Outcome::done;
        }
        if (!status.is_regular) {
            report_.err(Level::findings,
                        "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                        report_.program(), path.c_str());
            return Outcome::done;
        }
    }
    // A path that does not exist goes on: the session adds extensions to
    // find the file and reports a missing one.
    ops::ArchivePath archive{path, std::nullopt};
    if (!e) archive.entry = entry;
    const ops::Context context{options_, report_, prompt_, clock_.zone(), &leftovers_};
    return ops::process_archive(archive, context, clock_);
}

Outcome Dispatcher::recurse_directory(const std::string& path) {
    host::FileStatus status;
    std::vector<host::DirectoryEntry> entries;
    host::Error e = host::stat(path.c_str(), status);
    if (!e) e = host::list_directory(path.c_str(), entries);
    if (e) {
        if (report_.shows(Level::errors)) {
            report_.err_always("%s: ", report_.program());
            report_.error_text(path.c_str(), e);
        }
        return Outcome::failed;
    }
    if (!walked_directories_.emplace(status.device, status.inode).second) {
        report_.err(Level::findings, "%s: %s\t : Directory already processed; ignored.\n",
                    report_.program(), path.c_str());
        return Outcome::done;
    }
    Outcome outcome = Outcome::done;
    for (const host::DirectoryEntry& entry : entries) {
        if (report_.output_failed()) return Outcome::failed;
        if (entry.name == "." || entry.name == "..") continue;
        std::string child = path;
        if (!child.empty() && child.back() != '/') child += '/';
        child += entry.name;
        if (child.size() > host::path_limit()) {
            report_.err(Level::errors, "%s: %s/%s\t : Path name too long.\n", report_.program(),
                        path.c_str(), entry.name.c_str());
            return Outcome::failed;
        }
        if (entry.is_symlink && entry.is_directory) {
            // A link met in the walk is not followed into another directory.
            report_.err(Level::findings,
                        "%s: %s\t : Symbolic link to a directory; ignored.\n",
                        report_.program(), child.c_str());
            continue;
        }
        if (entry.is_symlink) {
            links_.push_back(child);
            continue;
        }
        outcome = ops::combine(outcome, dispatch_path(child));
    }
    return outcome;
}

Outcome Dispatcher::finish() {
    Outcome outcome = Outcome::done;
    std::set<std::string> followed;
    for (const std::string& link : links_) {
        if (report_.output_failed()) {
            outcome = Outcome::failed;
            break;
        }
        // A file in a directory that was walked has been visited already
        // (or was made by this run, a backup say): either way not again.
        std::string target;
        host::FileStatus directory;
        bool seen = false;
        if (!host::resolve_links(link, target)) {
            const size_t slash = target.rfind('/');
            const std::string parent = slash == std::string::npos ? "." : target.substr(0, slash + 1);
            seen = !host::stat(parent.c_str(), directory) &&
                   walked_directories_.count({directory.device, directory.inode}) > 0;
            seen = seen || !followed.insert(host::canonical_path(target.c_str())).second;
        }
        if (seen) {
            report_.err(Level::findings, "%s: %s\t : Archive already processed; ignored.\n",
                        report_.program(), link.c_str());
            continue;
        }
        outcome = ops::combine(outcome, dispatch_path(link));
    }
    links_.clear();
    return outcome;
}

}  // namespace driver
