#include "ops/operations/time_update.h"

#include "ops/file_time.h"
#include "ops/session.h"

namespace ops {

using report::Level;

Outcome update_archive_time(ArchiveSession& session) {
    const Context& context = session.context();
    report::Reporter& report = context.report;
    const Outcome walked = session.walk(nullptr, Level::findings);
    // The walk only read the archive, whose status is the one taken under
    // the lock; the file stays open, and so locked, until its time is set.
    report.out(Level::traces, "%s: %s\t : fclose() done.\n", report.program(), session.name());
    if (walked != Outcome::done) {
        session.report_walk_end();
        return walked;
    }
    if (session.dry_run()) {
        session.list_time(session.member_time(), Level::changes);
        return Outcome::done;
    }
    return set_time_of(session.file(), session.path(), session.status(), session.member_time(),
                       StampReason::member_time, Level::changes, context, &session.clock())
               ? Outcome::done
               : Outcome::failed;
}

int64_t stamp_time(const StampArgument& s, lzh::DosClock& clock, report::Reporter& report) {
    report.out(Level::traces, "Time Stamp = %04d/%02d/%02d %02d:%02d:%02d\n", s.year + 1980,
               s.month, s.day, s.hour, s.minute, s.second);
    lzh::DosFields fields;
    fields.years = s.year;
    fields.month = s.month;
    fields.day = s.day;
    fields.hour = s.hour;
    fields.minute = s.minute;
    fields.seconds2 = s.second / 2;
    return clock.to_calendar(lzh::pack_dos(fields));
}

Outcome set_time_from_argument(ArchiveSession& session, int64_t time) {
    if (session.dry_run()) {
        session.list_time(time, Level::changes);
        session.assume_time(time);
        return Outcome::done;
    }
    // Under the session's lock, so that no other run replaces the archive
    // meanwhile.
    if (!set_time_of(session.file(), session.path(), session.status(), time,
                     StampReason::argument_time, Level::changes, session.context(),
                     &session.clock()))
        return Outcome::failed;
    return session.refresh_status();
}

}  // namespace ops
