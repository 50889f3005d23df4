// File times: the archive time stamp update and the time machinery that
// every operation shares.
#pragma once

#include <cstdint>

#include "driver/settings.h"
#include "host/host.h"

/// Why set_archive_time is called; selects its report.
enum StampReason : int {
    member_time = 1,
    edit_restore = 2,
    restore = 3,
    sfx_time = 4,
    mac_time = 5,
    argument_time = 6,
    rename_restore = 7,
};

/// Report flags, cleared by their writers at the start of each archive.
extern bool names_rewritten;
extern bool member_stamps_changed;
extern bool member_renamed;

/// Sets the archive file's time to its newest
/// (with -r oldest) member time stamp.
ProcessResult update_archive_time(const char* argument);

/// Gives the file time unless it has it already, and reports by reason.
/// 0 when the file has the time afterwards, -1 otherwise.
int set_archive_time(const char* path, int64_t time, StampReason reason, int threshold);

/// What file_close gives when closing itself failed (the file's data may
/// not all be on disk); a failure to set the time afterwards gives -1.
constexpr int close_failed = 1;

/// Closes a changed file and gives it back the modification time of
/// saved_status.  close_failed when closing fails, else set_archive_time's
/// result.
int file_close(host::File& stream, const char* path, const host::FileStatus& saved_status,
               StampReason reason, int threshold);

/// Sets the file's modification time the way an MS-DOS file system keeps
/// it (local DOS date and time, even seconds, 1980 to 2107): 0 or -1.
int utime(const char* path, int64_t time);

int64_t dos_to_calendar(uint32_t stamp);
uint32_t calendar_to_dos(int64_t time);

/// Writes "YY/MM/DD hh:mm:ss" for a DOS stamp's fields.
void print_dos_stamp(int years, int month, int day, int hour, int minute, int seconds2);

/// Sets the archive's time from the -t argument (StampArgument).
ProcessResult set_time_from_argument(const char* argument);
