#include "ops/session.h"

#include <algorithm>
#include <cstdint>

#include "lzh/header_edit.h"
#include "lzh/seal_wide.h"
#include "ops/dry_run.h"
#include "ops/file_time.h"
#include "ops/journal.h"
#include "ops/operations/edit_pass.h"
#include "ops/operations/rename.h"
#include "ops/operations/sfx.h"
#include "ops/operations/time_update.h"

namespace ops {

using report::Level;

Outcome ArchiveSession::find(const ArchivePath& path) {
    argument_ = &path.path;
    const Outcome found = resolve_archive_name(path.path, path.entry ? &*path.entry : nullptr,
                                               context_, archive_);
    // What the listing showed is about the path as listed, no other.
    if (found == Outcome::done && (archive_.as_given || this->path() == path.path))
        as_listed_ = path.listed;
    return found;
}

host::Error ArchiveSession::try_open(host::Mode mode) {
    auto waiting = [this] {
        report_.err(Level::errors,
                    "%s: %s\t : Another run is working on the archive; waiting for it.\n",
                    report_.program(), name());
    };
    if (host::Error e = locked_.open(path(), mode, context_.options.lock_wait, waiting,
                                     as_listed_ ? &*as_listed_ : nullptr))
        return e;
    status_ = locked_.status();
    source_.emplace(locked_.file(), status_.size);
    return host::Error();
}

void ArchiveSession::report_open(host::Error e) {
    if (e == host::error_timed_out())
        report_.err(Level::errors,
                    "%s: %s\t : Another run kept the archive's lock for %d seconds; gave up.\n",
                    report_.program(), name(), context_.options.lock_wait);
    else if (e)
        report_.call_failed(Level::errors, "%s: fopen(): ", name(), e);
    else
        report_.out(Level::traces, "%s: %s\t : fopen() done.\n", report_.program(), name());
}

Outcome ArchiveSession::open(host::Mode mode) {
    const host::Error e = try_open(mode);
    report_open(e);
    if (e) return Outcome::failed;
    return recover();
}

Outcome ArchiveSession::recover() {
    if (dry_run()) {
        // Nothing is undone or removed: a journal left by a stopped run is
        // listed, as what the next run that writes would undo or remove.
        for (const std::string& journal : journals_found(path(), status_))
            list_change(nullptr, change::journal, shown_name(journal), "-");
        return Outcome::done;
    }
    if (!locked_.recover(path(), context_)) return Outcome::failed;
    status_ = locked_.status();
    source_.emplace(locked_.file(), status_.size);
    return Outcome::done;
}

Outcome ArchiveSession::refresh_status() {
    if (host::Error e = locked_.file().status(status_)) {
        report_.call_failed(Level::errors, "%s: stat(): ", name(), e);
        return Outcome::failed;
    }
    return Outcome::done;
}

void ArchiveSession::count_time(const lzh::Member& member) {
    if (context_.options.except_lhd || report_.shows(Level::traces))
        return count_time_listed(member);
    // The Unix time where the header carries one (what readers show), else
    // the stamp.
    const std::optional<int64_t> known = lzh::calendar_time(member);
    const int64_t t = known ? *known : clock_.to_calendar(member.prefix.stamp);
    if (!record_.newest) {
        record_.newest = record_.oldest = t;
        return;
    }
    if (t > *record_.newest) record_.newest = t;
    if (t < *record_.oldest) record_.oldest = t;
}

void ArchiveSession::count_time_listed(const lzh::Member& member) {
    const Options& options = context_.options;
    if (options.except_lhd && member.is_directory()) {
        report_.out(Level::traces, "%s: %s\t : Time stamp of a directory member ignored.\n",
                    report_.program(), name());
        return;
    }
    // The Unix time where the header carries one (what readers show), else
    // the stamp.
    const std::optional<int64_t> known = lzh::calendar_time(member);
    const int64_t t = known ? *known : clock_.to_calendar(member.prefix.stamp);
    const bool listed = report_.shows(Level::traces);
    if (!record_.newest) {
        record_.newest = record_.oldest = best_ = t;
        if (listed) {
            report_.out_always("\n%s:\n", name());
            report_.out_always("  Time stamp               ");
            if (options.reverse)
                report_.out_always("Oldest\n");
            else
                report_.out_always("Newest\n");
        }
    }
    if (listed) {
        print_calendar_time(t, clock_, report_);
        if (t <= best_)
            report_.out_always(" =< ");
        else
            report_.out_always("  > ");
        print_calendar_time(best_, clock_, report_);
        report_.out_always("\n");
    }
    if (t <= best_ ? options.reverse : !options.reverse) best_ = t;
    if (t > *record_.newest) record_.newest = t;
    if (t < *record_.oldest) record_.oldest = t;
}

template <class Check>
lzh::Event ArchiveSession::scan_times(lzh::MemberWalker& walker, Level mac_level, bool plain_times,
                                      Check check) {
    // The newest and oldest times kept in locals, from the ends of the
    // range (no member time lies there); the record takes them once the
    // walk is over.
    const bool any = record_.newest.has_value();
    int64_t newest = any ? *record_.newest : INT64_MIN;
    int64_t oldest = any ? *record_.oldest : INT64_MAX;
    const size_t before = walker.members();
    const lzh::Event event = walker.scan([&](const lzh::ScannedHeader& header) {
        if (walker.behind_mac_header()) [[unlikely]]
            report_.out(mac_level, "%s: %s\t : Is a Mac LZH.\n", report_.program(), name());
        if (plain_times) [[likely]] {
            // The Unix time where the header carries one (what readers
            // show), else the stamp.
            const int64_t t = header.time(clock_);
            newest = std::max(newest, t);
            oldest = std::min(oldest, t);
        } else if (compare_times_) {
            count_time(header.member());
        }
        return check(header);
    });
    const size_t members = walker.members() - before;
    record_.members += members;
    if (plain_times && (any || members > 0)) {
        record_.newest = newest;
        record_.oldest = oldest;
    }
    return event;
}

lzh::Event ArchiveSession::walk_times(lzh::MemberWalker& walker, Level mac_level) {
    return scan_times(walker, mac_level, true, [](const lzh::ScannedHeader&) { return true; });
}

namespace {

/// seal_wrong, where the checks of a walk are called.
bool seal_wrong_here(const uint8_t* bytes, size_t length, int level, uint16_t crc_at) {
    return lzh::seal_wrong(bytes, length, level, crc_at);
}

#ifdef LZH_SEAL_WIDE_TARGET
/// walk(seal_wrong) with the wide forms, all of the walk compiled for
/// them, so that each header's checks lie in its loop.
template <class Walk>
LZH_SEAL_WIDE_TARGET [[gnu::flatten]] lzh::Event walk_with_wide_seals(const Walk& walk) {
    return walk([](const uint8_t* bytes, size_t length, int level, uint16_t crc_at) {
        return lzh::seal_wrong_wide(bytes, length, level, crc_at);
    });
}
#endif

}  // namespace

lzh::Event ArchiveSession::walk_checks(lzh::MemberWalker& walker, MemberVisitor& visitor,
                                       Level mac_level) {
    // The walk of the time update with the checks (its times as there, but
    // under -d, which looks at the member), the member worked out only for
    // a faulty header.
    const bool plain_times = compare_times_ && !context_.options.except_lhd &&
                             !report_.shows(Level::traces);
    const auto walk = [&](auto seal_wrong) {
        return scan_times(walker, mac_level, plain_times, [&](const lzh::ScannedHeader& header) {
            const std::span<const uint8_t> bytes = header.header();
            if (!seal_wrong(bytes.data(), bytes.size(), header.level(),
                            header.header_crc_at().value_or(0))) [[likely]]
                return true;
            stopped_ = !visitor.member(header.member());
            return !stopped_;
        });
    };
#ifdef LZH_SEAL_WIDE_TARGET
    if (lzh::seal_checks_wide()) return walk_with_wide_seals(walk);
#endif
    return walk(seal_wrong_here);
}

Outcome ArchiveSession::walk(MemberVisitor* visitor, Level mac_level) {
    lzh::MemberWalker& walker = walker_.emplace(*source_);
    const bool rereads = visitor != nullptr && visitor->reads_archive();
    // The time update's walk, without a visitor or a trace, in a loop of
    // its own; so is that of a visitor that takes only the faulty headers.
    const bool plain_times = visitor == nullptr && compare_times_ && !context_.options.except_lhd &&
                             !report_.shows(Level::traces);
    const bool checks = visitor != nullptr && !rereads && visitor->only_faulty() &&
                        !visitor->follows();
    lzh::Event event = plain_times ? walk_times(walker, mac_level)
                       : checks    ? walk_checks(walker, *visitor, mac_level)
                                   : walker.next();
    if (stopped_) return Outcome::failed;
    while (event == lzh::Event::member) {
        const lzh::Member& member = walker.member();
        ++record_.members;
        if (walker.behind_mac_header())
            report_.out(mac_level, "%s: %s\t : Is a Mac LZH.\n", report_.program(), name());
        if (compare_times_) count_time(member);
        if (visitor != nullptr && !visitor->member(member)) {
            stopped_ = true;
            return Outcome::failed;
        }
        if (rereads) walker.forget_view();
        event = walker.next();
        if (visitor != nullptr) visitor->followed_by(event, walker);
    }
    record_.end = event;
    record_.end_position = walker.position();
    record_.garbage = walker.garbage_follows();
    record_.mac = walker.behind_mac_header();
    switch (event) {
        case lzh::Event::end_mark:
        case lzh::Event::end_of_chain: return Outcome::done;
        case lzh::Event::not_archive: return Outcome::ignored;
        default: return Outcome::failed;
    }
}

void ArchiveSession::report_walk_end() const {
    if (stopped_) return;
    report_walk_failure(record_.end, *walker_, *source_, path(), report_);
}

Outcome ArchiveSession::walk_again(MemberVisitor& visitor) {
    lzh::MemberWalker walker(*source_);
    lzh::Event event;
    while ((event = walker.next()) == lzh::Event::member) {
        if (!visitor.member(walker.member())) return Outcome::failed;
        if (visitor.reads_archive()) walker.forget_view();
    }
    if (event != lzh::Event::end_mark && event != lzh::Event::end_of_chain) {
        // Writes in place go out when the walk moves on: one that failed
        // then is the visitor's to report.
        if (locked_.file().write_failed()) return Outcome::failed;
        // The archive could not be read again as it was read before.
        report_walk_failure(event, walker, *source_, path(), report_);
        return Outcome::failed;
    }
    return Outcome::done;
}

int64_t ArchiveSession::member_time() const {
    const std::optional<int64_t>& time = context_.options.reverse ? record_.oldest : record_.newest;
    return time ? *time : status_.mtime;
}

void ArchiveSession::list_change(const std::string* member, const char* what,
                                 const std::string& old_value, const std::string& new_value) {
    listed_ = true;
    ops::list_change(path(), member, what, old_value, new_value, context_);
}

void ArchiveSession::list_time(int64_t time, Level threshold) {
    // Compared as the writing path compares, so that the list holds what a
    // real run would do.
    if (!has_time(status_.mtime, time, context_)) {
        list_change(nullptr, change::archive_time, shown_time(status_.mtime),
                    shown_time(clock_.kept_time(time)));
        return;
    }
    // The same time: nothing is set, only reported.
    (void)set_time_of(path(), status_, time, StampReason::member_time, threshold, context_);
}

namespace {

/// The operations on the archive itself, after the self-extracting
/// conversion.
Outcome process_found(const ArchivePath& path, const Context& context, lzh::DosClock& clock) {
    const Options& options = context.options;
    // The time of the -t stamp, shown before the archive is looked for.
    std::optional<int64_t> stamp;
    if (options.touch_stamp) stamp = stamp_time(*options.touch_stamp, clock, context.report);
    const bool updates_time = !(options.touch || options.no_chtime || options.touch_stamp);
    // -n alone asks for nothing: the archive is not even looked for.
    if (!stamp && !options.edits_headers() && !updates_time) return Outcome::done;
    ArchiveSession session(context, clock);
    if (Outcome found = session.find(path); found != Outcome::done) return found;
    const bool writes = options.edits_headers() && !options.exam && !options.dry_run;
    host::Error e = session.try_open(writes ? host::Mode::read_write : host::Mode::read);
    // An archive that cannot be written keeps its time too, but the time
    // is tried first, as the stamp comes before the members: one whose
    // time the user may not set says so.
    host::Error write_refused;
    if (e && writes && stamp) {
        write_refused = e;
        e = session.try_open(host::Mode::read);
    }
    session.report_open(e);
    if (e) return Outcome::failed;
    if (Outcome recovered = session.recover(); recovered != Outcome::done) return recovered;
    session.compare_times(updates_time);
    if (write_refused) {
        if (may_set_time(session.file(), session.path(), session.status(), context))
            session.report_open(write_refused);
        return Outcome::failed;
    }
    // A pass that writes in place sets the stamp's time itself, once its
    // journal holds the archive's own times.
    if (stamp && !writes) {
        // The archive has the stamp's time before the members get it.
        if (Outcome stamped = set_time_from_argument(session, *stamp); stamped != Outcome::done)
            return stamped;
    }
    const Outcome outcome = options.edits_headers()
                                ? edit_member_headers(session, updates_time,
                                                      writes ? stamp : std::nullopt)
                                : update_archive_time(session);
    return session.listed() ? combine(outcome, Outcome::would_change) : outcome;
}

}  // namespace

Outcome process_archive(const ArchivePath& path, const Context& context, lzh::DosClock& clock) {
    const Options& options = context.options;
    if (options.rename) {
        ArchiveSession session(context, clock);
        return rename_member(session, path);
    }
    if (!options.unshell) return process_found(path, context, clock);
    // A converted self-extracting archive goes on as the new plain archive,
    // under -S.
    // Under --dry-run the plain archive is not made, so the steps on it are
    // left out: the conversion lists it and gives would_change.
    std::string new_name;
    const Outcome made = convert_sfx(path.path, new_name, context);
    if (made != Outcome::done) return made;
    Options converted = options;
    converted.strip = true;
    const Context converted_context{converted, context.report, context.prompt, context.zone,
                                    context.leftovers};
    return process_found(ArchivePath{new_name, std::nullopt, std::nullopt}, converted_context,
                         clock);
}

}  // namespace ops
