/*
 * Converts between packed DOS date-and-time stamps and calendar time, and gives archive files
 * their modification times. A requested time comes from the member headers, from the command-line
 * argument or from a status saved before an edit. It then goes through one routine that skips a
 * file already at that time, calls utime otherwise and reports according to the reason. utime
 * passes the time through the DOS form first, so what reaches the file is a local time with even
 * seconds. The settings and the three report flags decide which messages appear.
 */
#include "lzh/timestamp.h"

#include <string>

#include "cli/stamp.h"
#include "lzh/header.h"

// Read by set_time_of for its reports: the first two under edit_restore, member_renamed under
// rename_restore. They choose messages and have no effect on the time set.
bool names_rewritten = false;
bool member_stamps_changed = false;
bool member_renamed = false;

// The high word holds the date and the low word the time, both local. The month becomes zero-based
// and the year counts from 1900: for 1995-11-25 the fields 15, 11 and 25 give year 95, month 10,
// day 25. Seconds are stored halved, so 28 gives 56.
int64_t dos_to_calendar(uint32_t stamp) {
    unsigned time = stamp & 0xFFFF;
    unsigned date = stamp >> 16;
    host::LocalTime local;
    local.second = int(time & 0x1F) * 2;
    local.minute = int((time >> 5) & 0x3F);
    local.hour = int(time >> 11);
    local.day = int(date & 0x1F);
    local.month = int((date >> 5) & 0x0F) - 1;
    local.year = int(date >> 9) + 80;
    return host::make_time(local);
}

// The inverse of dos_to_calendar, except that an odd second drops to the even one below: 57 is
// stored as 28 and reads back as 56.
uint32_t calendar_to_dos(int64_t time) {
    host::LocalTime local = host::local_time(time);
    // A DOS stamp begins with 1980; an earlier year is kept as 1980.
    int years = local.year - 80;
    // Only the year is raised; month, day and time of day stay as they were. 1970-01-01 09:30
    // becomes 1980-01-01 09:30.
    if (years < 0) years = 0;
    uint32_t time_word = uint32_t((local.second / 2) & 0x1F) | (uint32_t(local.minute & 0x3F) << 5) |
                         (uint32_t(local.hour & 0x1F) << 11);
    uint32_t date_word = uint32_t(local.day & 0x1F) | (uint32_t((local.month + 1) & 0x0F) << 5) |
                         (uint32_t(years & 0x7F) << 9);
    return time_word | (date_word << 16);
}

// Takes the raw fields: years since 1980, a month from 1, and halved seconds. The remainder keeps
// the year at two digits, so 23 (2003) gives 103 and prints as 03.
void print_dos_stamp(int years, int month, int day, int hour, int minute, int seconds2) {
    out("%02d/%02d/%02d ", (years + 80) % 100, month, day);
    out("%02d:%02d:%02d", hour, minute, 2 * seconds2);
}

namespace {

// Goes through the DOS form, so the listing shows local time with even seconds, even for a level 2
// stamp with an odd second.
void print_calendar(int64_t time) {
    uint32_t stamp = calendar_to_dos(time);
    unsigned t = stamp & 0xFFFF, d = stamp >> 16;
    print_dos_stamp(int(d >> 9), int((d >> 5) & 0x0F), int(d & 0x1F), int(t >> 11),
                    int((t >> 5) & 0x3F), int(t & 0x1F));
}

}  // namespace

int utime(const char* path, int64_t time) {
    int64_t kept = dos_to_calendar(calendar_to_dos(time));
    host::File file;
    if (!file.open(path, host::Mode::write_existing)) {
        err("utime : ");
        err("%s: %s\n", path, host::error_text());
        return -1;
    }
    // The result is held until the file is closed, so the handle is released on failure too. A
    // failed close counts as failure even when the time was set.
    bool set = file.set_time(kept);
    if (file.close() != 0) return -1;
    return set ? 0 : -1;
}

namespace {

/// set_archive_time for a file whose current status is known (a file that
/// was only read since its status was taken).
int set_time_of(const char* path, const host::FileStatus& status, int64_t time,
                StampReason reason, int threshold) {
    int v = Settings.verbosity;
    // Compared before utime rounds to even seconds, so a file whose odd-second time equals the
    // request is left alone. None of the reports by reason below are given then.
    if (status.mtime == time) {
        if (v > threshold || v > 3)
            out("%s: %s\t : タイムスタンプの変更は不必要です。\n", program_name, path);
        return 0;
    }
    if (utime(path, time) != 0) {
        if (v > 0) {
            err("%s: utime(): ", program_name);
            report_error(path);
        }
        return -1;
    }
    switch (reason) {
        case member_time:
        case argument_time:
            if (v > threshold) out("%s: %s\t : タイムスタンプを変更しました。\n", program_name, path);
            break;
        case edit_restore:
            // These two reports tell what the edit did to the members, and depend on a verbosity
            // above 1, not on threshold.
            if ((Settings.convert || Settings.chcase) && v > 1) {
                if (names_rewritten)
                    out("%s: %s\t : ファイル名を書き換えました。\n", program_name, path);
                else
                    out("%s: %s\t : ファイル名は書き換えていません。\n", program_name, path);
            }
            if (Settings.touch && member_stamps_changed && v > 1)
                out("%s: %s\t : 書庫内ファイルのタイムスタンプを変更しました。\n", program_name, path);
            if (v > threshold) out("%s: %s\t : タイムスタンプを復元しました。\n", program_name, path);
            break;
        case restore:
            if (v > threshold) out("%s: %s\t : タイムスタンプを復元しました。\n", program_name, path);
            break;
        case sfx_time:
            if (v > threshold)
                out("%s: %s\t : タイムスタンプを自己解凍ファイルに合せました。\n", program_name, path);
            break;
        case mac_time:
            if (v > threshold)
                out("%s: %s\t : タイムスタンプを Mac LZH に合せました。\n", program_name, path);
            break;
        case rename_restore:
            if (v > 1) {
                if (member_renamed)
                    out("%s: %s\t : ファイル名をリネームしました。\n", program_name, path);
                else
                    out("%s: %s\t : ファイル名は書き換えていません。\n", program_name, path);
            }
            if (v > threshold) out("%s: %s\t : タイムスタンプを復元しました。\n", program_name, path);
            break;
    }
    return 0;
}

}  // namespace

int set_archive_time(const char* path, int64_t time, StampReason reason, int threshold) {
    host::FileStatus status;
    // The status is taken afresh because the caller may just have written the file, which changes
    // its modification time.
    if (!host::stat(path, status)) {
        if (Settings.verbosity > 0) {
            err("%s: stat(): ", program_name);
            report_error(path);
        }
        return -1;
    }
    return set_time_of(path, status, time, reason, threshold);
}

int file_close(host::File& stream, const char* path, const host::FileStatus& saved_status,
               StampReason reason, int threshold) {
    // Closing comes first, since writing out remaining data could change the modification time
    // again after it was restored.
    if (stream.close() != 0) {
        if (Settings.verbosity > 0) {
            err("%s: file_close(): ", program_name);
            report_error(path);
        }
        return close_failed;
    }
    if (Settings.verbosity > 3) out("%s: %s\t : fclose() しました。\n", program_name, path);
    return set_archive_time(path, saved_status.mtime, reason, threshold);
}

ProcessResult update_archive_time(const char* argument) {
    std::string path;
    host::FileStatus status;
    ProcessResult r = resolve_archive_name(path, argument, status);
    if (r != 0) return r;
    // Stands if no member is compared; set_time_of then finds the time unchanged and leaves the
    // file alone.
    int64_t best = status.mtime;
    const int v = Settings.verbosity;

    host::File archive;
    if (!archive.open(path.c_str(), host::Mode::read)) {
        if (v > 0) {
            err("%s: fopen(): ", program_name);
            report_error(path.c_str());
        }
        return -1;
    }
    if (v > 3) out("%s: %s\t : fopen() しました。\n", program_name, path.c_str());

    uint8_t buffer[21];
    MemberHeader header;
    RecognitionState recognition;
    Recognition why = Recognition::chain_end;
    bool none_compared = true;
    for (;;) {
        if (read_header_prefix(header, buffer, archive) != 0) {
            why = end_of_headers(recognition);
            break;
        }
        Recognition seen = recognise_header(recognition, header, archive, path.c_str(), 2);
        // The same loop step runs again from a fresh prefix; nothing has been compared yet for
        // this header.
        if (seen == Recognition::retry) continue;
        if (seen != Recognition::accepted) {
            why = seen;
            break;
        }
        int64_t t;
        int64_t length;
        if (header.level < 2) {
            // Levels 0 and 1 carry a DOS stamp in local time, and their size byte leaves out the
            // first two bytes of the header.
            t = dos_to_calendar(header.stamp);
            length = int64_t(header.header_size) + 2;
            if (length < 22) break;  // too short for its own fields: the chain ends
        } else {
            // A level 2 stamp is already calendar time. The first two bytes form a 16-bit total
            // size, low byte first: 44 and 1 give 44 + 256 = 300.
            t = int64_t(header.stamp);
            length = int64_t(header.header_size) + 256 * int64_t(header.header_sum);
            if (length < 26) break;
        }
        // A skipped directory entry still reaches the seek below, so the walk goes on to the next
        // member.
        if (Settings.except_lhd && method_kind(header.method) == method_lhd) {
            if (v > 3)
                out("%s: %s\t : ディレクトリ書庫のタイムスタンプは無視します。\n", program_name,
                    path.c_str());
        } else {
            // The first compared member replaces the file's own time, which must not compete with
            // the members. For stamps 100, 300, 200 the result is 300, or 100 with reverse.
            if (none_compared) {
                none_compared = false;
                best = t;
                if (v > 3) {
                    out("\n%s:\n", path.c_str());
                    out("  タイムスタンプ           ");
                    out(Settings.reverse ? "最古\n" : "最新\n");
                }
            }
            if (v > 3) print_calendar(t);
            if (t <= best) {
                if (v > 3) {
                    out(" =< ");
                    print_calendar(best);
                    out("\n");
                }
                if (Settings.reverse) best = t;
            } else {
                if (v > 3) {
                    out("  > ");
                    print_calendar(best);
                    out("\n");
                }
                if (!Settings.reverse) best = t;
            }
        }
        // The prefix of 21 bytes is already read, so it is taken off: a header of 24 bytes with
        // 100 of data moves 103 further. In level 1 the packed size includes the extended headers,
        // so the same sum passes them.
        if (!archive.seek(length + int64_t(header.packed_size) - 21, 1)) break;
    }
    archive.close();
    if (v > 3) out("%s: %s\t : fclose() しました。\n", program_name, path.c_str());
    // Returns before any time is set, so a file that is not an archive keeps its own.
    if (why == Recognition::not_archive_method || why == Recognition::not_archive_level) {
        report_not_archive(path.c_str(), why);
        return 3;
    }
    // The walk only read the archive: its status is still the one taken.
    set_time_of(path.c_str(), status, best, member_time, 1);
    return 0;
}

ProcessResult set_time_from_argument(const char* argument) {
    const StampArgumentRecord& s = StampArgument;
    if (Settings.verbosity > 3)
        out("Time Stamp = %04d/%02d/%02d %02d:%02d:%02d\n", s.year + 1980, s.month, s.day, s.hour,
            s.minute, s.second);
    // The argument's year already counts from 1980 and its month from 1, so both go into the stamp
    // unshifted. Converting that stamp reads the argument as local time.
    uint32_t time_word = uint32_t((s.second / 2) & 0x1F) | (uint32_t(s.minute & 0x3F) << 5) |
                         (uint32_t(s.hour & 0x1F) << 11);
    uint32_t date_word = uint32_t(s.day & 0x1F) | (uint32_t(s.month & 0x0F) << 5) |
                         (uint32_t(s.year & 0x7F) << 9);
    int64_t t = dos_to_calendar(time_word | (date_word << 16));
    std::string path;
    host::FileStatus status;
    ProcessResult r = resolve_archive_name(path, argument, status);
    if (r != 0) return r;
    return set_archive_time(path.c_str(), t, argument_time, 1);
}
