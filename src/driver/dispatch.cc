#include "driver/dispatch.h"

#include <optional>

#include "ops/archive.h"
#include "ops/session.h"

namespace driver {

using ops::Outcome;
using report::Level;

namespace {

/// The directory part of a path, up to its last '/' ("." for none).
std::string directory_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string final_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// What became of a path, as the progress line counts it.
report::PathResult path_result(Outcome outcome, bool changed) {
    switch (outcome) {
        case Outcome::done: break;
        case Outcome::ignored: return report::PathResult::ignored;
        case Outcome::would_change: return report::PathResult::changed;
        case Outcome::failed: return report::PathResult::failed;
    }
    return changed ? report::PathResult::changed : report::PathResult::unchanged;
}

}  // namespace

Outcome run_job(const ArchiveJob& job, const ops::Options& options, report::Reporter& report,
                ops::Prompt& prompt, lzh::DosClock& clock, ops::Leftovers& leftovers) {
    // The work on a path found in a walk stays in the directory it was
    // found in.
    std::optional<host::DirectoryScope> scope;
    if (job.directory) scope.emplace(*job.directory, job.directory_path);
    ops::ArchivePath archive{job.path, std::nullopt, std::nullopt};
    if (job.entry_known) archive.entry = job.entry;
    archive.listed = job.listed;
    const ops::Context context{options, report, prompt, clock.zone(), &leftovers};
    const bool named = report.named();
    report.set_named(job.named);
    const Outcome outcome = ops::process_archive(archive, context, clock);
    report.set_named(named);
    return outcome;
}

Dispatcher::Dispatcher(const ops::Options& options, report::Reporter& report, ops::Prompt& prompt,
                       const host::Zone& zone)
    : options_(options), report_(report), prompt_(prompt), clock_(zone) {
    rules_.force = options.force;
    rules_.unshell = options.unshell;
}

void Dispatcher::submit(const ArchiveJob& job) {
    if (progress_ != nullptr) progress_->started(directory_part(job.path));
    const Outcome outcome = run_job(job, options_, report_, prompt_, clock_, leftovers_);
    outcome_ = ops::combine(outcome_, outcome);
    // Taken whether or not a progress line is shown, so that a change is
    // never carried over to the next path.
    const bool changed = report_.take_change();
    if (progress_ != nullptr) progress_->finished(path_result(outcome, changed));
}

void Dispatcher::passed_over(const std::string& path) {
    if (progress_ == nullptr) return;
    progress_->started(directory_part(path));
    progress_->finished(report::PathResult::ignored);
}

void Dispatcher::dispatch_path(const std::string& path) { dispatch(path, false); }

void Dispatcher::dispatch(const std::string& path, bool walked_link) {
    // The entry itself, and what a link names; the operations are told the
    // first, so that they need not ask again.
    ArchiveJob job;
    job.path = path;
    job.named = !walked_link;
    host::FileStatus status;
    host::Error e = host::lstat(path.c_str(), job.entry);
    job.entry_known = !e;
    status = job.entry;
    if (!e && status.is_symlink) e = host::stat(path.c_str(), status);
    if (!e) {
        if (status.is_directory && walked_link) {
            report_.err(Level::findings, "%s: %s\t : Symbolic link to a directory; ignored.\n",
                        report_.program(), path.c_str());
            return;
        }
        if (status.is_directory) {
            if (!options_.recursive) {
                report_.err(Level::findings, "%s: %s\t : Is a directory; ignored.\n",
                            report_.program(), path.c_str());
                passed_over(path);
                return;
            }
            auto directory = std::make_shared<host::Directory>();
            if (host::Error failed = directory->open(path.c_str())) {
                if (report_.shows(Level::errors)) {
                    report_.err_always("%s: ", report_.program());
                    report_.error_text(path.c_str(), failed);
                }
                outcome_ = ops::combine(outcome_, Outcome::failed);
                return;
            }
            walk(path, std::move(directory));
            return;
        }
        if (!status.is_regular) {
            report_.err(Level::findings,
                        "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                        report_.program(), path.c_str());
            passed_over(path);
            return;
        }
        if (seen_before(path, status, job.entry.is_symlink)) {
            report_.err(Level::findings, "%s: %s\t : Archive already processed; ignored.\n",
                        report_.program(), path.c_str());
            passed_over(path);
            return;
        }
    }
    // A path that does not exist goes on: the operations add extensions to
    // find the file and report a missing one.
    submit(job);
}

bool Dispatcher::parent_identity(const std::string& path, std::pair<uint64_t, uint64_t>& identity) {
    const std::string parent = directory_part(path);
    auto found = parents_.find(parent);
    if (found == parents_.end()) {
        host::FileStatus status;
        if (host::stat(parent.c_str(), status)) return false;
        found = parents_.emplace(parent, std::make_pair(status.device, status.inode)).first;
    }
    identity = found->second;
    return true;
}

bool Dispatcher::seen_before(const std::string& path, const host::FileStatus& status, bool link) {
    if (visited_files_.contains(status.device, status.inode)) return true;
    // By its name too: the operation may have put a new file under it.
    std::string file = path;
    if (link && host::resolve_links(path, file)) file = path;
    std::pair<uint64_t, uint64_t> parent;
    if (parent_identity(file, parent)) {
        const std::string name = final_part(file);
        // A file in a directory that was walked has been visited there (or
        // made by this run, a backup say), if it was one for the walk.
        if (walked_directories_.contains(parent.first, parent.second) &&
            (link || has_candidate_name(name, rules_)))
            return true;
        if (!visited_names_.emplace(parent.first, parent.second, name).second) return true;
    }
    visited_files_.insert(status.device, status.inode);
    return false;
}

bool Dispatcher::dates_changes(const host::Directory& directory, uint64_t device) {
    for (const auto& [known, dates] : dating_)
        if (known == device) return dates;
    const bool dates = directory.dates_changes();
    dating_.emplace_back(device, dates);
    return dates;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): to split, see HACKING.md
void Dispatcher::walk(const std::string& path,
                      const std::shared_ptr<const host::Directory>& directory) {
    host::FileStatus status;
    std::vector<host::Entry> entries;
    host::Error e = directory->status(status);
    if (!e && walked_directories_.contains(status.device, status.inode)) {
        report_.err(Level::findings, "%s: %s\t : Directory already processed; ignored.\n",
                    report_.program(), path.c_str());
        return;
    }
    host::ListingStamp started;
    if (!e) e = directory->list(entries, &started);
    if (e) {
        if (report_.shows(Level::errors)) {
            report_.err_always("%s: ", report_.program());
            report_.error_text(path.c_str(), e);
        }
        outcome_ = ops::combine(outcome_, Outcome::failed);
        return;
    }
    walked_directories_.insert(status.device, status.inode);
    const Candidates candidates(entries, rules_);
    const bool dated = dates_changes(*directory, status.device);
    // The listing tells which temporary files stopped runs left here.
    std::vector<std::string> temp_files;
    for (const host::Entry& entry : entries)
        if (entry.kind == host::EntryKind::regular && !host::temp_file_target(entry.name).empty())
            temp_files.push_back(entry.name);
    leftovers_.listed(path.empty() || path.back() == '/' ? path : path + "/",
                      std::move(temp_files));
    for (const host::Entry& entry : entries) {
        // Once the output has failed, no further archive is started.
        if (report_.output_failed() || host::interrupted() != 0) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            return;
        }
        if (entry.name == "." || entry.name == "..") continue;
        // What is no part of the walk is passed over without a word.
        const bool candidate = candidates.contains(entry.name);
        if (!candidate && entry.kind != host::EntryKind::directory &&
            entry.kind != host::EntryKind::symlink)
            continue;
        std::string child = path;
        if (!child.empty() && child.back() != '/') child += '/';
        child += entry.name;
        if (child.size() > host::path_limit()) {
            report_.err(Level::errors, "%s: %s/%s\t : Path name too long.\n", report_.program(),
                        path.c_str(), entry.name.c_str());
            outcome_ = ops::combine(outcome_, Outcome::failed);
            return;
        }
        host::Entry met = entry;
        if (met.kind == host::EntryKind::regular) {
            // The listing's inode is the file's, on the directory's device.
            if (!visited_files_.insert(status.device, met.inode)) {
                report_.err(Level::findings, "%s: %s\t : Archive already processed; ignored.\n",
                            report_.program(), child.c_str());
                continue;
            }
            ArchiveJob job;
            job.path = child;
            job.named = false;
            job.directory = directory;
            job.directory_path = path;
            job.entry.is_regular = true;
            job.entry.device = status.device;
            job.entry.inode = met.inode;
            job.entry_known = true;
            ops::ListedArchive& listed = job.listed.emplace();
            listed.device = status.device;
            listed.inode = met.inode;
            if (dated) listed.stamp = started;
            listed.journal = candidates.has_journal(entry.name);
            listed.other_journals = candidates.has_journals();
            submit(job);
            continue;
        }
        if (met.kind == host::EntryKind::directory) {
            auto below = std::make_shared<host::Directory>();
            const host::Error failed = below->open_entry(*directory, entry.name);
            host::FileStatus now;
            if (failed && !directory->entry_status(entry.name, now, false) && now.is_symlink) {
                // Made a link since the listing: taken as the link it is.
                met.kind = host::EntryKind::symlink;
            } else if (failed) {
                if (report_.shows(Level::errors)) {
                    report_.err_always("%s: ", report_.program());
                    report_.error_text(child.c_str(), failed);
                }
                outcome_ = ops::combine(outcome_, Outcome::failed);
                continue;
            } else {
                walk(child, std::move(below));
                continue;
            }
        }
        if (met.kind == host::EntryKind::symlink) {
            host::FileStatus target;
            if (!directory->entry_status(entry.name, target, true) && target.is_directory) {
                // A link met in the walk is not followed into another directory.
                report_.err(Level::findings, "%s: %s\t : Symbolic link to a directory; ignored.\n",
                            report_.program(), child.c_str());
            } else if (candidate) {
                links_.push_back(child);
            }
            continue;
        }
        report_.err(Level::findings,
                    "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                    report_.program(), child.c_str());
    }
}

void Dispatcher::finish() {
    std::vector<std::string> links = std::move(links_);
    links_.clear();
    for (const std::string& link : links) {
        if (report_.output_failed()) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            return;
        }
        dispatch(link, true);
    }
}

}  // namespace driver
