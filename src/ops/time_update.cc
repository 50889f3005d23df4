/*
 * Sets an archive's file time, either from its members' times or from the stamp in the options.
 * Both functions resolve the argument to an archive path, open and lock that archive for reading,
 * and pass the status taken under the lock and the chosen time to set_time_of while the lock is
 * still held. The member variant first walks the chain, and sets nothing unless the walk reaches a
 * proper end.
 */
#include "ops/time_update.h"

#include <optional>

#include "lzh/dos_time.h"
#include "ops/archive.h"
#include "ops/file_time.h"

namespace ops {

using report::Level;

namespace {

/// The verbose listing's stamp of a calendar time.
void print_time(int64_t time, report::Reporter& report) {
    // The time goes through its DOS form, so the listing shows it in steps of two seconds, while
    // the comparison itself uses the full value.
    print_dos_stamp(lzh::unpack_dos(lzh::calendar_to_dos(time)), report);
}

}  // namespace

Outcome update_archive_time(const std::string& argument, const Context& context) {
    report::Reporter& report = context.report;
    const Options& options = context.options;
    ArchiveName archive;
    if (Outcome found = resolve_archive_name(argument, context, archive); found != Outcome::done)
        return found;
    const std::string& path = archive.path;
    const char* name = path.c_str();

    LockedArchive locked;
    if (host::Error e = locked.open(path, host::Mode::read)) {
        report.call_failed(Level::errors, "%s: fopen(): ", name, e);
        return Outcome::failed;
    }
    report.out(Level::traces, "%s: %s\t : fopen() done.\n", report.program(), name);

    // The archive's own time is the fallback: with an empty chain, or when except_lhd skips every
    // member, best still holds it at the end and set_time_of receives it.
    int64_t best = locked.status().mtime;
    bool none_compared = true;
    FileSource source(locked.file(), locked.status().size);
    lzh::MemberWalker walker(source);
    std::optional<lzh::DosClock> own_clock;
    // The context's clock is used when there is one; otherwise own_clock is built in place and,
    // being declared outside the loop, outlives every use of the reference.
    lzh::DosClock& clock = context.clock != nullptr ? *context.clock : own_clock.emplace();
    lzh::Event event;
    while ((event = walker.next()) == lzh::Event::member || event == lzh::Event::mac_header) {
        if (event == lzh::Event::mac_header) continue;
        const lzh::Member& member = walker.member();
        if (walker.behind_mac_header())
            report.out(Level::findings, "%s: %s\t : Is a Mac LZH.\n", report.program(), name);
        // A level 2 header already stores calendar seconds; other levels store a DOS stamp, which
        // the clock must convert before the two kinds can be compared.
        const int64_t t = member.level() == 2 ? int64_t(member.prefix.stamp)
                                              : clock.to_calendar(member.prefix.stamp);
        if (options.except_lhd && member.is_directory()) {
            report.out(Level::traces, "%s: %s\t : Time stamp of a directory member ignored.\n",
                       report.program(), name);
            continue;
        }
        // The first member that counts replaces the archive's own time, which would otherwise take
        // part in the comparison and could win it.
        if (none_compared) {
            none_compared = false;
            best = t;
            if (report.shows(Level::traces)) {
                report.out_always("\n%s:\n", name);
                report.out_always("  Time stamp               ");
                if (options.reverse)
                    report.out_always("Oldest\n");
                else
                    report.out_always("Newest\n");
            }
        }
        if (report.shows(Level::traces)) {
            print_time(t, report);
            if (t <= best)
                report.out_always(" =< ");
            else
                report.out_always("  > ");
            print_time(best, report);
            report.out_always("\n");
        }
        // Without reverse a greater t is taken, with reverse a smaller or equal one. With best at
        // 100, a t of 90 changes best only under reverse and a t of 120 only without it.
        if (t <= best ? options.reverse : !options.reverse) best = t;
    }
    // The walk only read the archive, whose status is the one taken under
    // the lock; the file stays open, and so locked, until its time is set.
    report.out(Level::traces, "%s: %s\t : fclose() done.\n", report.program(), name);
    switch (event) {
        case lzh::Event::end_mark:
        case lzh::Event::end_of_chain:
            break;
        case lzh::Event::not_archive:
            report_walk_failure(event, walker, source, path, report);
            return Outcome::ignored;
        default:
            report_walk_failure(event, walker, source, path, report);
            return Outcome::failed;
    }
    return set_time_of(path, locked.status(), best, StampReason::member_time, Level::changes,
                       context)
               ? Outcome::done
               : Outcome::failed;
}

Outcome set_time_from_argument(const std::string& argument, const Context& context) {
    report::Reporter& report = context.report;
    // The caller must have touch_stamp set before coming here.
    const StampArgument& s = *context.options.touch_stamp;
    report.out(Level::traces, "Time Stamp = %04d/%02d/%02d %02d:%02d:%02d\n", s.year + 1980, s.month,
               s.day, s.hour, s.minute, s.second);
    lzh::DosFields fields;
    fields.years = s.year;
    fields.month = s.month;
    fields.day = s.day;
    fields.hour = s.hour;
    fields.minute = s.minute;
    // DOS stamps count seconds in twos, so an odd second is lost: 37 becomes 18, which stands for
    // 36.
    fields.seconds2 = s.second / 2;
    const int64_t time = lzh::dos_to_calendar(lzh::pack_dos(fields));
    ArchiveName archive;
    if (Outcome found = resolve_archive_name(argument, context, archive); found != Outcome::done)
        return found;
    // Under the lock, so that no other run replaces the archive meanwhile.
    LockedArchive locked;
    if (host::Error e = locked.open(archive.path, host::Mode::read)) {
        report.call_failed(Level::errors, "%s: fopen(): ", archive.path.c_str(), e);
        return Outcome::failed;
    }
    return set_time_of(archive.path, locked.status(), time, StampReason::argument_time,
                       Level::changes, context)
               ? Outcome::done
               : Outcome::failed;
}

}  // namespace ops
