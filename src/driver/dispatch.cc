#include "driver/dispatch.h"

#include <algorithm>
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

std::string entry_path(const std::string& directory, const std::string& name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

void JobPlace::enter(const ArchiveJob& job) {
    if (job.found_in == directory_) return;
    leave();
    if (!job.found_in) return;
    directory_ = job.found_in;
    scope_.emplace(directory_->directory, directory_->path);
}

void JobPlace::leave() {
    scope_.reset();
    directory_.reset();
}

Outcome run_job(const ArchiveJob& job, const ops::Options& options, report::Reporter& report,
                ops::Prompt& prompt, lzh::DosClock& clock, ops::Leftovers& leftovers,
                JobPlace& place) {
    // The work on a path found in a walk stays in the directory it was
    // found in.
    place.enter(job);
    ops::ArchivePath archive;
    if (const ListedDirectory* found_in = job.found_in.get()) {
        const host::Entry& found = found_in->entries[job.index];
        archive.path = entry_path(found_in->path, found.name);
        // The listing's inode is the file's, on the directory's device.
        host::FileStatus& entry = archive.entry.emplace();
        entry.is_regular = true;
        entry.device = found_in->device;
        entry.inode = found.inode;
        ops::ListedArchive& listed = archive.listed.emplace();
        listed.device = found_in->device;
        listed.inode = found.inode;
        listed.stamp = found_in->stamp;
        listed.journal = job.journal;
        listed.other_journals = found_in->journals;
        listed.temp_files = found_in->temp_files;
    } else {
        archive.path = job.path;
        if (job.entry_known) archive.entry = job.entry;
    }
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

void Dispatcher::submit(ArchiveJob job, const Claim& claim) {
    if (parallel_) {
        parallel_->place_walk_messages();
        // The progress line shows the directory of the archive at hand.
        std::string shown;
        if (progress_ != nullptr) {
            shown = directory_part(
                job.found_in ? entry_path(job.found_in->path, job.found_in->entries[job.index].name)
                             : job.path);
        }
        parallel_->workers.submit(std::move(job), claim, std::move(shown));
        return;
    }
    if (progress_ != nullptr) {
        progress_->started(directory_part(
            job.found_in ? entry_path(job.found_in->path, job.found_in->entries[job.index].name)
                         : job.path));
    }
    const Outcome outcome = run_job(job, options_, report_, prompt_, clock_, leftovers_, place_);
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
            host::Directory directory;
            if (host::Error failed = directory.open(path.c_str())) {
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
    submit(std::move(job), claim);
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
    {
        const std::lock_guard<std::mutex> hold(dating_mutex_);
        for (const auto& [known, dates] : dating_)
            if (known == device) return dates;
    }
    const bool dates = directory.dates_changes();
    const std::lock_guard<std::mutex> hold(dating_mutex_);
    dating_.emplace_back(device, dates);
    return dates;
}

/// What the walk does with an entry of a listing, in its turn.
struct WalkItem {
    enum class Kind : uint8_t {
        archive,    ///< a regular file to work on
        directory,  ///< a directory to walk (the next of the node's below)
        link,       ///< a symbolic link
        other,      ///< neither a directory nor a regular file
        too_long,   ///< its path is too long: the walk of the directory ends
    };
    Kind kind = Kind::other;
    bool candidate = false;  ///< its name is one to work on
    bool journal = false;    ///< (an archive) the listing holds its journal
    uint32_t entry = 0;      ///< in the listing
    Claim claim;             ///< (an archive) the claim of its job
};

namespace {

/// The archives of a listing that no other archive there shares a claim
/// with.
void mark_alone(std::vector<WalkItem>& items) {
    std::vector<std::pair<uint64_t, size_t>> names;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == WalkItem::Kind::archive) names.emplace_back(items[i].claim.name, i);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        const bool before = i > 0 && names[i - 1].first == names[i].first;
        const bool after = i + 1 < names.size() && names[i + 1].first == names[i].first;
        items[names[i].second].claim.alone = !before && !after;
    }
}

}  // namespace

/// A directory of a walk, opened and listed in the walk's turn or ahead of
/// it by a worker (as the task ahead it is).  The walk alone looks at what
/// it holds, in its turn, once the listing is done.
struct Dispatcher::Node final : AheadTask {
    Node(Dispatcher& dispatcher, std::shared_ptr<const ListedDirectory> above, std::string path,
         std::string entry_name, bool is_candidate)
        : owner(dispatcher),
          parent(std::move(above)),
          name(std::move(entry_name)),
          candidate(is_candidate),
          listed(std::make_shared<ListedDirectory>()) {
        listed->path = std::move(path);
    }
    void run(std::vector<std::shared_ptr<AheadTask>>& next) override {
        owner.prepare(*this, true, next);
    }

    Dispatcher& owner;
    /// The directory it is an entry of, and its name there; no parent for
    /// the directory that the walk begins with, opened already.
    std::shared_ptr<const ListedDirectory> parent;
    std::string name;
    bool candidate = false;  ///< its name is one to work on (should it be a link now)
    /// Where jobs were at work when the walk began (with workers).
    std::shared_ptr<const Workers::Busy> busy_before;
    /// Whether the file system of the parent's device dates changes.
    bool dating_known = false;
    uint64_t dating_device = 0;
    bool dating = false;
    std::shared_ptr<ListedDirectory> listed;
    bool opened = false;     ///< opened and its status taken (or failed)
    bool busy = false;       ///< an earlier job was at work there: not listed ahead
    bool done = false;       ///< listed (or failed)
    host::Error open_error;  ///< it could not be opened
    host::Error status_error;
    host::Error list_error;
    std::vector<std::string> temp_files;  ///< of stopped runs, in the listing
    std::vector<WalkItem> items;
    std::vector<std::shared_ptr<Node>> below;  ///< the directories listed, in order
};

void Dispatcher::prepare(Node& node, bool ahead, std::vector<std::shared_ptr<AheadTask>>& next) {
    ListedDirectory& listed = *node.listed;
    if (!node.opened) {
        node.opened = true;
        if (node.parent) {
            node.open_error = listed.directory.open_entry(node.parent->directory, node.name);
            if (node.open_error) return;
        }
        host::FileStatus status;
        node.status_error = listed.directory.status(status);
        if (node.status_error) return;
        listed.device = status.device;
        listed.inode = status.inode;
    }
    if (!ahead) return;
    // A job named before may still be writing there: the listing waits for
    // the walk's turn.
    if (node.busy_before->contains(listed.device, listed.inode)) {
        node.busy = true;
        return;
    }
    list_entries(node, next);
}

void Dispatcher::list_entries(Node& node, std::vector<std::shared_ptr<AheadTask>>& next) {
    ListedDirectory& listed = *node.listed;
    node.done = true;
    host::ListingStamp started;
    node.list_error = listed.directory.list(listed.entries, &started);
    if (node.list_error) return;
    // A directory on its parent's device: the parent's answer.
    const bool dated = node.dating_known && node.dating_device == listed.device
                           ? node.dating
                           : dates_changes(listed.directory, listed.device);
    if (dated) listed.stamp = started;
    // The listing tells which temporary files stopped runs left here.
    for (const host::Entry& entry : listed.entries)
        if (entry.kind == host::EntryKind::regular && !host::temp_file_target(entry.name).empty())
            node.temp_files.push_back(entry.name);
    listed.temp_files = !node.temp_files.empty();
    const Candidates candidates(listed.entries, rules_);
    listed.journals = candidates.has_journals();
    const size_t separator = listed.path.empty() || listed.path.back() == '/' ? 0 : 1;
    const size_t limit = host::path_limit();
    for (uint32_t index = 0; index < listed.entries.size(); ++index) {
        const host::Entry& entry = listed.entries[index];
        if (entry.name == "." || entry.name == "..") continue;
        // What is no part of the walk is passed over without a word.
        WalkItem item;
        item.entry = index;
        item.candidate = candidates.contains(entry);
        if (!item.candidate && entry.kind != host::EntryKind::directory &&
            entry.kind != host::EntryKind::symlink)
            continue;
        if (listed.path.size() + separator + entry.name.size() > limit) {
            item.kind = WalkItem::Kind::too_long;
            node.items.push_back(item);
            break;
        }
        switch (entry.kind) {
            case host::EntryKind::regular:
                item.kind = WalkItem::Kind::archive;
                item.journal = candidates.has_journal(entry.name);
                // A claim matters only to the workers.
                if (parallel_) item.claim = Claim::of(listed.device, listed.inode, entry.name);
                break;
            case host::EntryKind::directory: {
                item.kind = WalkItem::Kind::directory;
                auto below = std::make_shared<Node>(*this, node.listed,
                                                    entry_path(listed.path, entry.name), entry.name,
                                                    item.candidate);
                below->busy_before = node.busy_before;
                below->dating_known = true;
                below->dating_device = listed.device;
                below->dating = dated;
                below->order.reserve(node.order.size() + 1);
                below->order = node.order;
                below->order.push_back(index);
                next.push_back(below);
                node.below.push_back(std::move(below));
                break;
            }
            case host::EntryKind::symlink: item.kind = WalkItem::Kind::link; break;
            case host::EntryKind::other: item.kind = WalkItem::Kind::other; break;
        }
        node.items.push_back(item);
    }
    if (parallel_) mark_alone(node.items);
}

void Dispatcher::walk(const std::string& path, host::Directory directory) {
    auto root = std::make_shared<Node>(*this, nullptr, path, std::string(), false);
    root->listed->directory = std::move(directory);
    // Every job before the walk is handed over, so that a listing ahead
    // sees the ones at work where it lists.
    if (parallel_) {
        parallel_->workers.flush();
        root->busy_before = std::make_shared<const Workers::Busy>(parallel_->workers.busy());
    }
    walk_node(*root, false);
    place_.leave();
}

void Dispatcher::walk_node(Node& node, bool ahead) {
    const ListedDirectory& listed = *node.listed;
    const std::string& path = listed.path;
    std::vector<std::shared_ptr<AheadTask>> next;
    if (ahead) {
        parallel_->workers.await(node);
        // A worker's failure (no memory) ends the walk.
        if (output_failed()) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            drop_below(node, 0);
            return;
        }
    } else {
        prepare(node, false, next);
    }
    if (node.open_error) {
        host::FileStatus now;
        if (!node.parent->directory.entry_status(node.name, now, false) && now.is_symlink) {
            // Made a link since the listing: taken as the link it is.
            walk_link(path, node.name, node.parent->directory, node.candidate);
            return;
        }
        directory_failed(path, node.open_error);
        return;
    }
    if (node.status_error) {
        directory_failed(path, node.status_error);
        return;
    }
    if (walked_directories_.contains(listed.device, listed.inode)) {
        report_.err(Level::findings, "%s: %s\t : Directory already processed; ignored.\n",
                    report_.program(), path.c_str());
        drop_below(node, 0);
        return;
    }
    if (!node.done) {
        // A job named before may still be writing here.
        if (parallel_) parallel_->workers.wait_for_directory(listed.device, listed.inode);
        list_entries(node, next);
        if (parallel_) parallel_->workers.hand_ahead(next);
    }
    if (node.list_error) {
        directory_failed(path, node.list_error);
        return;
    }
    walked_directories_.insert(listed.device, listed.inode);
    leftovers_.listed(path.empty() || path.back() == '/' ? path : path + "/",
                      std::move(node.temp_files));
    walk_items(node);
}

void Dispatcher::walk_items(Node& node) {
    const ListedDirectory& listed = *node.listed;
    size_t below = 0;
    for (const WalkItem& item : node.items) {
        // Once the output has failed, no further archive is started.
        if (output_failed() || host::interrupted() != 0) {
            outcome_ = ops::combine(outcome_, Outcome::failed);
            drop_below(node, below);
            return;
        }
        const std::string& name = listed.entries[item.entry].name;
        switch (item.kind) {
            case WalkItem::Kind::archive:
                found_archive(node, item.entry, item.journal, item.claim);
                break;
            case WalkItem::Kind::directory: {
                const std::shared_ptr<Node> child = std::move(node.below[below++]);
                walk_node(*child, parallel_ != nullptr);
                break;
            }
            case WalkItem::Kind::link:
                walk_link(entry_path(listed.path, name), name, listed.directory, item.candidate);
                break;
            case WalkItem::Kind::other:
                report_.err(Level::findings,
                            "%s: %s\t : Neither a directory nor a regular file; ignored.\n",
                            report_.program(), entry_path(listed.path, name).c_str());
                break;
            case WalkItem::Kind::too_long:
                report_.err(Level::errors, "%s: %s/%s\t : Path name too long.\n", report_.program(),
                            listed.path.c_str(), name.c_str());
                outcome_ = ops::combine(outcome_, Outcome::failed);
                return;
        }
    }
}

void Dispatcher::found_archive(const Node& node, uint32_t index, bool journal, const Claim& claim) {
    const ListedDirectory& listed = *node.listed;
    const host::Entry& entry = listed.entries[index];
    // The listing's inode is the file's, on the directory's device.
    if (!visited_files_.insert(listed.device, entry.inode)) {
        report_.err(Level::findings, "%s: %s\t : Archive already processed; ignored.\n",
                    report_.program(), entry_path(listed.path, entry.name).c_str());
        return;
    }
    ArchiveJob job;
    job.named = false;
    job.found_in = node.listed;
    job.index = index;
    job.journal = journal;
    submit(std::move(job), claim);
}

void Dispatcher::drop_below(Node& node, size_t first) {
    for (size_t i = first; i < node.below.size(); ++i) {
        std::shared_ptr<Node> child = std::move(node.below[i]);
        // Work done ahead led to work on the directories below it.
        if (child && parallel_ && parallel_->workers.drop(*child)) drop_below(*child, 0);
    }
}

void Dispatcher::walk_link(const std::string& child, const std::string& name,
                           const host::Directory& directory, bool candidate) {
    host::FileStatus target;
    if (!directory.entry_status(name, target, true) && target.is_directory) {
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
