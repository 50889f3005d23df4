/*
 * Gives files their modification times and reports the result, in one of two ways: rounded to what
 * an MS-DOS file system keeps, or put back exactly from a saved status. Rounded times end in
 * set_kept_time and exact ones in restore_through; both work through an open file when given one
 * and by path otherwise. The caller's reason picks the report lines and its threshold the
 * verbosity at which they show. A file that already has its time is normally reported as needing
 * no change and left alone. When setting a time fails, the error is reported and the caller gets
 * false.
 */
#include "ops/file_time.h"

namespace ops {

using report::Level;

namespace {

/// Sets the time `kept` (a time as an MS-DOS file system keeps it); the
/// failure is written as the C library's own error line, whatever the
/// verbosity, naming `name`.
host::Error set_kept_time(const std::string& path, int64_t kept, const std::string& name,
                          const Context& context, host::File* open) {
    report::Reporter& report = context.report;
    // The value must already be rounded, because nothing from here on rounds it.
    const host::Error e = open != nullptr ? open->set_time(kept)
                                          : host::set_file_time(path.c_str(), kept);
    if (e) {
        // Both calls build one line on standard error. Callers add their own call_failed message
        // after it, so a failure is told twice when errors are shown.
        report.err_always("utime : ");
        report.err_always("%s: %s\n", name.c_str(), host::system_error_text(e).c_str());
    } else {
        // Noted only after success, and here, so that callers which come through this function
        // need not note the change themselves.
        report.note_change();
    }
    return e;
}

/// Sets the time as an MS-DOS file system keeps it (see set_kept_time).
host::Error utime(const std::string& path, int64_t time, const std::string& name,
                  const Context& context, host::File* open = nullptr) {
    // The rounding step: a time of 12:00:07 reaches the file as 12:00:06, since a DOS stamp counts
    // seconds in twos.
    return set_kept_time(path, lzh::dos_kept_time(time, context.zone), name, context, open);
}

}  // namespace

// Writes messages only and touches no file, so it must be called after the time has been set. The
// pass flags matter just for edit_restore and rename_restore; for the other reasons the default
// PassReport will do.
void report_time_set(const std::string& path, StampReason reason, Level threshold,
                     const Context& context, const PassReport& pass) {
    report::Reporter& report = context.report;
    const char* name = path.c_str();
    const char* program = report.program();
    switch (reason) {
        case StampReason::member_time:
        case StampReason::argument_time:
            report.out(threshold, "%s: %s\t : Time stamp changed.\n", program, name);
            break;
        // The member lines come first and the line for the archive's own time last.
        case StampReason::edit_restore:
            report_pass_changes(path, context, pass);
            report.out(threshold, "%s: %s\t : Time stamp restored.\n", program, name);
            break;
        case StampReason::restore:
            report.out(threshold, "%s: %s\t : Time stamp restored.\n", program, name);
            break;
        case StampReason::sfx_time:
            report.out(threshold,
                       "%s: %s\t : Time stamp set to that of the self-extracting file.\n", program,
                       name);
            break;
        case StampReason::mac_time:
            report.out(threshold, "%s: %s\t : Time stamp set to that of the Mac LZH.\n", program,
                       name);
            break;
        // The member line is tied to the changes level, while the time line follows the caller's
        // threshold, so one can show without the other.
        case StampReason::rename_restore:
            if (pass.member_renamed)
                report.out(Level::changes, "%s: %s\t : Members renamed.\n", program, name);
            else
                report.out(Level::changes, "%s: %s\t : Member names not rewritten.\n", program,
                           name);
            report.out(threshold, "%s: %s\t : Time stamp restored.\n", program, name);
            break;
    }
}

void report_pass_changes(const std::string& path, const Context& context, const PassReport& pass) {
    report::Reporter& report = context.report;
    const char* name = path.c_str();
    const char* program = report.program();
    // When a name conversion was asked for, one of the two lines is due even if no name changed;
    // without a conversion the names are not mentioned.
    if (context.options.converts_names()) {
        if (pass.names_rewritten)
            report.out(Level::changes, "%s: %s\t : Member names rewritten.\n", program, name);
        else
            report.out(Level::changes, "%s: %s\t : Member names not rewritten.\n", program, name);
    }
    // Unlike the names, stamps that stayed as they were get no line.
    if (context.options.touch && pass.member_stamps_changed)
        report.out(Level::changes, "%s: %s\t : Member time stamps changed.\n", program, name);
}

// Accepts two values. For a wanted time of 12:00:07, a file at 12:00:07 or at 12:00:06 passes, and
// one at 12:00:08 does not. Without the second test an odd second would be set again on every run,
// as the file can only come back with the even one.
bool has_time(int64_t had, int64_t time, const Context& context) {
    return had == time || had == lzh::dos_kept_time(time, context.zone);
}

// Works on path but names name in its messages, so that a temporary file is reported under the
// name it will get. There is no comparison with the present time: the time is set in any case.
bool give_time(const std::string& path, int64_t time, const std::string& name,
               const Context& context) {
    if (host::Error e = utime(path, time, name, context)) {
        context.report.call_failed(Level::errors, "%s: utime(): ", name.c_str(), e);
        return false;
    }
    return true;
}

namespace {

// Shows when either level is on, so a run with traces sees the line even if the threshold alone
// would hide it. The test is made here because out_always does no filtering.
void report_no_change(const std::string& path, Level threshold, report::Reporter& report) {
    if (report.shows(threshold) || report.shows(Level::traces))
        report.out_always("%s: %s\t : Time stamp needs no change.\n", report.program(),
                          path.c_str());
}

/// The reports of what an operation changed inside a file, which stand
/// whatever the file's time does.
void report_contents(const std::string& path, StampReason reason, const Context& context,
                     const PassReport& pass) {
    // Repeats the member lines of report_time_set without its time line. It serves the case where
    // the time already fits and report_time_set is not called; reasons other than these two write
    // nothing.
    report::Reporter& report = context.report;
    if (reason == StampReason::edit_restore) {
        report_pass_changes(path, context, pass);
    } else if (reason == StampReason::rename_restore) {
        if (pass.member_renamed)
            report.out(Level::changes, "%s: %s\t : Members renamed.\n", report.program(),
                       path.c_str());
        else
            report.out(Level::changes, "%s: %s\t : Member names not rewritten.\n", report.program(),
                       path.c_str());
    }
}

}  // namespace

namespace {

// Common body of both set_time_of forms: works out the kept time, compares, sets if needed and
// reports. A null open means setting by path, a null clock means converting with the zone of the
// context. Only whole seconds are compared.
bool set_time_through(host::File* open, const std::string& path, const host::FileStatus& current,
                      int64_t time, StampReason reason, Level threshold, const Context& context,
                      const PassReport& pass, lzh::DosClock* clock) {
    report::Reporter& report = context.report;
    // As has_time(), with the kept time worked out once.
    const bool same = current.mtime == time;
    // An exact match skips the conversion, and kept then goes unused beyond the test below.
    // Otherwise the caller's clock is preferred to a fresh conversion.
    const int64_t kept = same               ? time
                         : clock != nullptr ? clock->kept_time(time)
                                            : lzh::dos_kept_time(time, context.zone);
    // With the file at 12:00:06 and 12:00:07 wanted, same is false but kept is 12:00:06, so
    // nothing is set. Changes inside the file are still reported, since they happened whatever its
    // time does.
    if (same || current.mtime == kept) {
        report_contents(path, reason, context, pass);
        report_no_change(path, threshold, report);
        return true;
    }
    // Calls set_kept_time directly rather than utime, because the value is rounded already.
    if (host::Error e = set_kept_time(path, kept, path, context, open)) {
        report.call_failed(Level::errors, "%s: utime(): ", path.c_str(), e);
        return false;
    }
    report_time_set(path, reason, threshold, context, pass);
    return true;
}

}  // namespace

bool set_time_of(const std::string& path, const host::FileStatus& current, int64_t time,
                 StampReason reason, Level threshold, const Context& context,
                 const PassReport& pass) {
    return set_time_through(nullptr, path, current, time, reason, threshold, context, pass,
                            nullptr);
}

// Takes no pass report, so a reason that reads one would find all its flags false.
bool set_time_of(host::File& file, const std::string& path, const host::FileStatus& current,
                 int64_t time, StampReason reason, Level threshold, const Context& context,
                 lzh::DosClock* clock) {
    return set_time_through(&file, path, current, time, reason, threshold, context, {}, clock);
}

// A trial run of the time setting: writing back the times the file has shows whether the system
// allows it. No change is noted and success is silent. Current must be the file's present status,
// or the trial would itself alter the times.
bool may_set_time(host::File& file, const std::string& path, const host::FileStatus& current,
                  const Context& context) {
    const host::Error e = file.set_times(current);
    if (!e) return true;
    report::Reporter& report = context.report;
    report.err_always("utime : ");
    report.err_always("%s: %s\n", path.c_str(), host::system_error_text(e).c_str());
    report.call_failed(Level::errors, "%s: utime(): ", path.c_str(), e);
    return false;
}

bool settle_time(const std::string& path, int64_t had, bool written, int64_t time,
                 StampReason reason, Level threshold, const Context& context, host::File* open) {
    // A file the run has written carries the time of that write, so had no longer describes it and
    // the time must be set even when the two agree.
    if (has_time(had, time, context) && !written) {
        report_no_change(path, threshold, context.report);
        return true;
    }
    if (host::Error e = utime(path, time, path, context, open)) {
        context.report.call_failed(Level::errors, "%s: utime(): ", path.c_str(), e);
        return false;
    }
    // The report goes by had, not by what was just done: a written file given back its old time is
    // reported as needing no change.
    report_settled(path, had, time, reason, threshold, context);
    return true;
}

void report_settled(const std::string& path, int64_t had, int64_t time, StampReason reason,
                    Level threshold, const Context& context) {
    if (has_time(had, time, context))
        report_no_change(path, threshold, context.report);
    else
        report_time_set(path, reason, threshold, context);
}

// Reads the status by path and leaves the comparison to set_time_of. A file whose status cannot be
// read is not given a time.
bool set_archive_time(const std::string& path, int64_t time, StampReason reason, Level threshold,
                      const Context& context, const PassReport& pass) {
    host::FileStatus current;
    if (host::Error e = host::stat(path.c_str(), current)) {
        context.report.call_failed(Level::errors, "%s: stat(): ", path.c_str(), e);
        return false;
    }
    return set_time_of(path, current, time, reason, threshold, context, pass);
}

namespace {

/// restore_time and put_back_time, through the open file when there is one.
bool restore_through(host::File* file, const std::string& path, const host::FileStatus& saved,
                     StampReason reason, Level threshold, const Context& context,
                     const PassReport& pass, bool compare) {
    report::Reporter& report = context.report;
    // Without compare the times are set unconditionally, which spares the status call for callers
    // that know the time differs.
    if (compare) {
        host::FileStatus current;
        if (host::Error e = file != nullptr ? file->status(current)
                                            : host::stat(path.c_str(), current)) {
            report.call_failed(Level::errors, "%s: stat(): ", path.c_str(), e);
            return false;
        }
        // Nanoseconds count here, unlike in has_time: a file half a second off its saved time is
        // set again.
        if (current.mtime == saved.mtime && current.mtime_nsec == saved.mtime_nsec) {
            if (report.shows(threshold) || report.shows(Level::traces))
                report.out_always("%s: %s\t : Time stamp needs no change.\n", report.program(),
                                  path.c_str());
            return true;
        }
    }
    // The saved times are passed on as they are, with no DOS rounding, so an odd second survives.
    if (host::Error e = file != nullptr ? file->set_times(saved)
                                        : host::set_file_times(path.c_str(), saved)) {
        report.err_always("utime : ");
        report.err_always("%s: %s\n", path.c_str(), host::system_error_text(e).c_str());
        report.call_failed(Level::errors, "%s: utime(): ", path.c_str(), e);
        return false;
    }
    // Setting the times here bypasses set_kept_time, so the change has to be noted separately.
    report.note_change();
    report_time_set(path, reason, threshold, context, pass);
    return true;
}

}  // namespace

bool restore_time(const std::string& path, const host::FileStatus& saved, StampReason reason,
                  Level threshold, const Context& context, const PassReport& pass) {
    return restore_through(nullptr, path, saved, reason, threshold, context, pass, true);
}

bool put_back_time(const std::string& path, const host::FileStatus& saved, StampReason reason,
                   Level threshold, const Context& context, const PassReport& pass) {
    return restore_through(nullptr, path, saved, reason, threshold, context, pass, false);
}

bool put_back_time(host::File& file, const std::string& path, const host::FileStatus& saved,
                   StampReason reason, Level threshold, const Context& context,
                   const PassReport& pass) {
    return restore_through(&file, path, saved, reason, threshold, context, pass, false);
}

// The order is flush, set the time, close. Data still buffered when the time is set would be
// written by the close and move the time again.
bool close_restoring_time(host::File& file, const std::string& path, const host::FileStatus& saved,
                          StampReason reason, Level threshold, const Context& context,
                          const PassReport& pass) {
    report::Reporter& report = context.report;
    if (!file.flush()) {
        // The error is fetched before the close, which could replace it.
        const host::Error e = file.last_error();
        (void)file.close();
        report.call_failed(Level::errors, "%s: file_close(): ", path.c_str(), e);
        return false;
    }
    report.out(Level::traces, "%s: %s\t : fclose() done.\n", report.program(), path.c_str());
    // Through the descriptor: the name may lead to another file by now.
    const bool timed = restore_through(&file, path, saved, reason, threshold, context, pass, true);
    // The close is done even if the time could not be set, and the result is true only when both
    // worked.
    if (host::Error e = file.close()) {
        report.call_failed(Level::errors, "%s: file_close(): ", path.c_str(), e);
        return false;
    }
    return timed;
}

// No time is set, because nothing was written and the file still has its own. The report is the
// one for a restored time all the same, so the output does not depend on whether bytes had to
// change.
bool close_as_restored(host::File& file, const std::string& path, StampReason reason,
                       Level threshold, const Context& context, const PassReport& pass) {
    report::Reporter& report = context.report;
    if (host::Error e = file.close()) {
        report.call_failed(Level::errors, "%s: file_close(): ", path.c_str(), e);
        return false;
    }
    report.out(Level::traces, "%s: %s\t : fclose() done.\n", report.program(), path.c_str());
    report_time_set(path, reason, threshold, context, pass);
    return true;
}

void print_dos_stamp(const lzh::DosFields& f, report::Reporter& report) {
    // Years count from 1980 and print as two digits: 44 for 2024 gives 124 % 100 = 24, and 20 for
    // 2000 gives 00.
    report.out_always("%02d/%02d/%02d ", (f.years + 80) % 100, f.month, f.day);
    // Seconds are stored halved, so a field of 29 prints as 58 and the output is even.
    report.out_always("%02d:%02d:%02d", f.hour, f.minute, 2 * f.seconds2);
}

// Goes through the packed DOS stamp, so the printed time is local and has lost any odd second.
void print_calendar_time(int64_t time, lzh::DosClock& clock, report::Reporter& report) {
    print_dos_stamp(lzh::unpack_dos(clock.to_dos(time)), report);
}

}  // namespace ops
