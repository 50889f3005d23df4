// File times: setting an archive's time the way MS-DOS kept it, with the
// report each caller asks for, and closing a file that gets its old time back.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "ops/context.h"

namespace ops {

/// Why a file's time is set; selects the report.
enum class StampReason {
    member_time,     ///< the archive time update
    edit_restore,    ///< after the member header edit pass
    restore,         ///< after garbage removal, and a copy's time
    sfx_time,        ///< the plain archive cut out of a self-extracting one
    mac_time,        ///< the archive without its Mac header
    argument_time,   ///< the -t time stamp
    rename_restore,  ///< after the member rename
};

/// What the edit pass and the rename did, for their final report.
struct PassReport {
    bool names_rewritten = false;        ///< a member name was changed
    bool member_stamps_changed = false;  ///< a member time stamp was written
    bool member_renamed = false;         ///< a member was renamed
};

/// True when a file that has the time `had` needs no change to get `time`:
/// it has that time, or the time as the file system keeps it (a level-2
/// stamp of odd seconds is kept as the even second below), so that a
/// second run changes nothing.
bool has_time(int64_t had, int64_t time, const Context& context);

/// Gives the file `time` unless it has it already (compared to the second),
/// and reports by reason; messages above `threshold` (and the "not needed"
/// one at traces in any case).  The time is kept as a DOS file system keeps
/// it and set by path.  False when the status cannot be read or the time not
/// set (reported).
bool set_archive_time(const std::string& path, int64_t time, StampReason reason,
                      report::Level threshold, const Context& context, const PassReport& pass = {});

/// set_archive_time for a file whose status is known.
bool set_time_of(const std::string& path, const host::FileStatus& current, int64_t time,
                 StampReason reason, report::Level threshold, const Context& context,
                 const PassReport& pass = {});

/// set_time_of for a file the caller has open (for reading will do): the
/// time is set through the descriptor (futimens), so that it reaches the
/// file that was read, whatever its name leads to meanwhile.  As by path,
/// a read-only file that its user owns gets its time.  clock, when given,
/// works out the time kept (the run's clock, with the days it has met).
bool set_time_of(host::File& file, const std::string& path, const host::FileStatus& current,
                 int64_t time, StampReason reason, report::Level threshold, const Context& context,
                 lzh::DosClock* clock = nullptr);

/// Checks, changing nothing, that the file open as `file` may get a time:
/// it is given its own times (`current`) through the descriptor.  False
/// after the report of set_time_of's failure.
bool may_set_time(host::File& file, const std::string& path, const host::FileStatus& current,
                  const Context& context);

/// Gives a file that had the time `had` before the run the time `time`,
/// reporting as set_time_of for a file of that time; with written (the run
/// changed the file, and so its time) the time is set even when it is the
/// one the file had.  With open (the file, open under the run's lock) the
/// time is set through it, so that a file another program has since put
/// under the name keeps its time.  False after the report.
bool settle_time(const std::string& path, int64_t had, bool written, int64_t time,
                 StampReason reason, report::Level threshold, const Context& context,
                 host::File* open = nullptr);

/// The reports of settle_time for a file that has been given the time
/// already.
void report_settled(const std::string& path, int64_t had, int64_t time, StampReason reason,
                    report::Level threshold, const Context& context);

/// Gives a file back its own times as `saved` holds them (seconds and
/// nanoseconds, no round trip through local time) unless it has them, with
/// the reports of set_archive_time.  False after the report.
bool restore_time(const std::string& path, const host::FileStatus& saved, StampReason reason,
                  report::Level threshold, const Context& context, const PassReport& pass = {});

/// restore_time for a file known to have another time now.
bool put_back_time(const std::string& path, const host::FileStatus& saved, StampReason reason,
                   report::Level threshold, const Context& context, const PassReport& pass = {});

/// put_back_time for a file the caller has open: the times are set through
/// the descriptor, so that they reach that file whatever its name leads to.
bool put_back_time(host::File& file, const std::string& path, const host::FileStatus& saved,
                   StampReason reason, report::Level threshold, const Context& context,
                   const PassReport& pass = {});

/// Gives a changed file back its own time (restore_time, through the
/// descriptor) and closes it.  The time is set while the file is
/// still open, and so locked, so that no other run reads the time of the
/// change as the archive's.  False when the close or the time setting
/// failed (reported).
bool close_restoring_time(host::File& file, const std::string& path, const host::FileStatus& saved,
                          StampReason reason, report::Level threshold, const Context& context,
                          const PassReport& pass = {});

/// Closes a file that the operation meant to change but left as it was
/// (every byte it would write was there already), with the reports of
/// close_restoring_time after a change.  False when the close failed.
bool close_as_restored(host::File& file, const std::string& path, StampReason reason,
                       report::Level threshold, const Context& context, const PassReport& pass);

/// Gives a file that is not in its place yet (a temporary file) the time
/// it is to have there, so that it never shows another.  False after the
/// reports, which name `name`.
bool give_time(const std::string& path, int64_t time, const std::string& name,
               const Context& context);

/// The reports of set_archive_time for a file whose time has been given.
void report_time_set(const std::string& path, StampReason reason, report::Level threshold,
                     const Context& context, const PassReport& pass = {});

/// The reports of what a member edit pass changed in the names and times
/// of the members (those of report_time_set after the pass, without the
/// line of the archive's own time).
void report_pass_changes(const std::string& path, const Context& context, const PassReport& pass);

/// Writes "YY/MM/DD hh:mm:ss" for a DOS stamp's fields.
void print_dos_stamp(const lzh::DosFields& fields, report::Reporter& report);

/// print_dos_stamp for the local DOS stamp of a calendar time.
void print_calendar_time(int64_t time, lzh::DosClock& clock, report::Reporter& report);

}  // namespace ops
