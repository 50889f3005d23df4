#include "driver/dispatch.h"

#include <optional>

#include "ops/archive.h"
#include "ops/session.h"
#include "report/recording.h"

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

}  // namespace

report::PathResult path_result(Outcome outcome, bool changed) {
    switch (outcome) {
        case Outcome::done: break;
        case Outcome::ignored: return report::PathResult::ignored;
        case Outcome::would_change: return report::PathResult::changed;
        case Outcome::failed: return report::PathResult::failed;
    }
    return changed ? report::PathResult::changed : report::PathResult::unchanged;
}

namespace {

/// How many places of messages may wait to be written, per worker.
constexpr size_t waiting_places_per_job = 64;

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

struct Dispatcher::Parallel {
    Parallel(int jobs, const ops::Options& options, report::Reporter& run_report,
             const host::Zone& zone, ops::Leftovers& leftovers)
        : walk_report(run_report.program(), run_report.verbosity(), run_report.cp932(),
                      walk_messages),
          output(run_report, waiting_places_per_job * size_t(jobs)),
          workers(jobs, options, run_report, zone, leftovers, output) {}

    /// The walk's messages since the last job, in a place of their own.
    void place_walk_messages() {
        if (walk_messages.empty()) return;
        output.complete(reserve(), walk_messages);
        walk_messages.clear();
    }
    /// The next place, for the walk's messages or (with a directory) for a
    /// path; the jobs with places are handed over before a wait for room.
    OrderedOutput::Ticket reserve(const std::string* directory = nullptr) {
        if (!output.has_room()) workers.flush();
        return directory != nullptr ? output.reserve_path(*directory) : output.reserve();
    }

    report::Recording walk_messages;
    report::Reporter walk_report;
    OrderedOutput output;
    Workers workers;
};

Dispatcher::Dispatcher(const ops::Options& options, report::Reporter& report, ops::Prompt& prompt,
                       const host::Zone& zone, int jobs)
    : options_(options),
      parallel_(jobs > 1 ? std::make_unique<Parallel>(jobs, options, report, zone, leftovers_)
                         : nullptr),
      report_(parallel_ ? parallel_->walk_report : report),
      prompt_(prompt),
      clock_(zone) {
    rules_.force = options.force;
    rules_.unshell = options.unshell;
}

// The workers end before the state they use.
Dispatcher::~Dispatcher() { parallel_.reset(); }

bool Dispatcher::output_failed() const {
    if (!parallel_) return report_.output_failed();
    return parallel_->output.failed() || parallel_->workers.broken();
}

void Dispatcher::set_progress(report::Progress* progress) {
    progress_ = progress;
    if (parallel_) parallel_->output.set_progress(progress);
}

void Dispatcher::submit(const ArchiveJob& job, const Claim& claim) {
    if (parallel_) {
        parallel_->place_walk_messages();
        // The progress line shows the directory of the archive at hand.
        std::string shown = progress_ != nullptr ? directory_part(job.path) : std::string();
        parallel_->workers.submit(job, claim, std::move(shown));
        return;
    }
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
    if (parallel_) {
        // Counted in its place among the archives'.
        parallel_->place_walk_messages();
        OrderedOutput& output = parallel_->output;
        report::Recording none;
        const std::string directory = directory_part(path);
        output.complete(parallel_->reserve(&directory), none, report::PathResult::ignored);
        return;
    }
    progress_->started(directory_part(path));
    progress_->finished(report::PathResult::ignored);
}

void Dispatcher::dispatch_path(const std::string& path) { dispatch(path, false); }

Claim Dispatcher::claim_path(const std::string& path) {
    // The name itself, and the file a link names: a job with the same claim
    // may be making, replacing or removing it.  A name that is not there
    // yet may be completed by the operations (an extension added), which
    // can lead anywhere.
    host::FileStatus entry;
    std::pair<uint64_t, uint64_t> parent;
    if (host::lstat(path.c_str(), entry) || !parent_identity(path, parent)) {
        parallel_->workers.wait_all();
        return Claim::all();
    }
    Claim claim = Claim::of(parent.first, parent.second, final_part(path));
    if (entry.is_directory) return claim;
    parallel_->workers.wait_for(claim);
    if (!entry.is_symlink) return claim;
    std::string file;
    if (host::resolve_links(path, file) || !parent_identity(file, parent)) {
        parallel_->workers.wait_all();
        return Claim::all();
    }
    claim = Claim::of(parent.first, parent.second, final_part(file));
    parallel_->workers.wait_for(claim);
    return claim;
}

void Dispatcher::dispatch(const std::string& path, bool walked_link) {
    const Claim claim = parallel_ ? claim_path(path) : Claim();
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
                directory_failed(path, failed);
                return;
            }
            walk(path, std::move(directory));
            return;
        }
        if (!status.is_regular) {
            // A FIFO, device or socket the user named is an ignored path,
            // told at the default verbosity, as when an added extension
            // finds one; one that a walked link names is passed over.
            if (walked_link) {
                report_.err(Level::findings,
                            "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                            report_.program(), path.c_str());
            } else {
                report_.ignored(Level::findings,
                                "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                                report_.program(), path.c_str());
                outcome_ = ops::combine(outcome_, Outcome::ignored);
            }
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
    submit(job, claim);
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

void Dispatcher::directory_failed(const std::string& path, host::Error error) {
    if (report_.shows(Level::errors)) {
        report_.err_always("%s: ", report_.program());
        report_.error_text(path.c_str(), error);
    }
    outcome_ = ops::combine(outcome_, Outcome::failed);
}

bool Dispatcher::dates_changes(const host::Directory& directory, uint64_t device) {
    for (const auto& [known, dates] : dating_)
        if (known == device) return dates;
    const bool dates = directory.dates_changes();
    dating_.emplace_back(device, dates);
    return dates;
}

bool Dispatcher::list(const std::string& path, const host::Directory& directory, Listing& listing) {
    const host::FileStatus& status = listing.status;
    std::vector<host::Entry>& entries = listing.entries;
    host::Error e = directory.status(listing.status);
    if (!e && walked_directories_.contains(status.device, status.inode)) {
        report_.err(Level::findings, "%s: %s\t : Directory already processed; ignored.\n",
                    report_.program(), path.c_str());
        return false;
    }
    // A job named before may still be writing here.
    if (!e && parallel_) parallel_->workers.wait_for_directory(status.device, status.inode);
    if (!e) e = directory.list(entries, &listing.started);
    if (e) {
        directory_failed(path, e);
        return false;
    }
    walked_directories_.insert(status.device, status.inode);
    listing.dated = dates_changes(directory, status.device);
    // The listing tells which temporary files stopped runs left here.
    std::vector<std::string> temp_files;
    for (const host::Entry& entry : entries)
        if (entry.kind == host::EntryKind::regular && !host::temp_file_target(entry.name).empty())
            temp_files.push_back(entry.name);
    listing.temp_files = !temp_files.empty();
    leftovers_.listed(path.empty() || path.back() == '/' ? path : path + "/",
                      std::move(temp_files));
    return true;
}

void Dispatcher::walk(const std::string& path,
                      const std::shared_ptr<const host::Directory>& directory) {
    Listing listing;
    if (!list(path, *directory, listing)) return;
    const Candidates candidates(listing.entries, rules_);
    for (const host::Entry& entry : listing.entries) {
        // Once the output has failed, no further archive is started.
        if (output_failed() || host::interrupted() != 0) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            return;
        }
        if (!walk_entry(path, entry, directory, listing, candidates)) return;
    }
}

bool Dispatcher::walk_entry(const std::string& path, const host::Entry& entry,
                            const std::shared_ptr<const host::Directory>& directory,
                            const Listing& listing, const Candidates& candidates) {
    const host::FileStatus& status = listing.status;
    if (entry.name == "." || entry.name == "..") return true;
    // What is no part of the walk is passed over without a word.
    const bool candidate = candidates.contains(entry.name);
    if (!candidate && entry.kind != host::EntryKind::directory &&
        entry.kind != host::EntryKind::symlink)
        return true;
    std::string child = path;
    if (!child.empty() && child.back() != '/') child += '/';
    child += entry.name;
    if (child.size() > host::path_limit()) {
        report_.err(Level::errors, "%s: %s/%s\t : Path name too long.\n", report_.program(),
                    path.c_str(), entry.name.c_str());
        outcome_ = ops::combine(outcome_, Outcome::failed);
        return false;
    }
    switch (entry.kind) {
        case host::EntryKind::regular: {
            // The listing's inode is the file's, on the directory's device.
            if (!visited_files_.insert(status.device, entry.inode)) {
                report_.err(Level::findings, "%s: %s\t : Archive already processed; ignored.\n",
                            report_.program(), child.c_str());
                return true;
            }
            ArchiveJob job;
            job.path = std::move(child);
            job.named = false;
            job.directory = directory;
            job.directory_path = path;
            job.entry.is_regular = true;
            job.entry.device = status.device;
            job.entry.inode = entry.inode;
            job.entry_known = true;
            ops::ListedArchive& listed = job.listed.emplace();
            listed.device = status.device;
            listed.inode = entry.inode;
            if (listing.dated) listed.stamp = listing.started;
            listed.journal = candidates.has_journal(entry.name);
            listed.other_journals = candidates.has_journals();
            listed.temp_files = listing.temp_files;
            // A claim matters only to the workers.
            submit(job, parallel_ ? Claim::of(status.device, status.inode, entry.name) : Claim());
            return true;
        }
        case host::EntryKind::directory: return walk_below(child, entry, directory, candidate);
        case host::EntryKind::symlink: walk_link(child, entry, *directory, candidate); return true;
        case host::EntryKind::other: break;
    }
    report_.err(Level::findings, "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                report_.program(), child.c_str());
    return true;
}

bool Dispatcher::walk_below(const std::string& child, const host::Entry& entry,
                            const std::shared_ptr<const host::Directory>& directory,
                            bool candidate) {
    auto below = std::make_shared<host::Directory>();
    const host::Error failed = below->open_entry(*directory, entry.name);
    if (!failed) {
        walk(child, std::move(below));
        return true;
    }
    host::FileStatus now;
    if (!directory->entry_status(entry.name, now, false) && now.is_symlink) {
        // Made a link since the listing: taken as the link it is.
        walk_link(child, entry, *directory, candidate);
        return true;
    }
    directory_failed(child, failed);
    return true;
}

void Dispatcher::walk_link(const std::string& child, const host::Entry& entry,
                           const host::Directory& directory, bool candidate) {
    host::FileStatus target;
    if (!directory.entry_status(entry.name, target, true) && target.is_directory) {
        // A link met in the walk is not followed into another directory.
        report_.err(Level::findings, "%s: %s\t : Symbolic link to a directory; ignored.\n",
                    report_.program(), child.c_str());
    } else if (candidate) {
        links_.push_back(child);
    }
}

void Dispatcher::finish() {
    std::vector<std::string> links = std::move(links_);
    links_.clear();
    for (const std::string& link : links) {
        if (output_failed()) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            return;
        }
        dispatch(link, true);
    }
}

void Dispatcher::close() {
    if (!parallel_) return;
    parallel_->place_walk_messages();
    outcome_ = ops::combine(outcome_, parallel_->workers.finish());
}

}  // namespace driver
