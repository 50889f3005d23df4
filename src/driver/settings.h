// Program-wide state and the small routines every part of the program uses.
#pragma once

#include <cstddef>
#include <cstdint>

/// The result of one operation on one path: 0 done, 3 ignored, -1 failed.
using ProcessResult = int;

/// Option values, filled before the first path is processed and only read
/// afterwards.  Counters are set when non-zero; verbosity is compared with
/// thresholds.
struct SettingsRecord {
    int16_t ignore = 0;        ///< -i: relax archive and SFX recognition
    int16_t reverse = 0;       ///< -r: oldest instead of newest member time
    int16_t verbosity = 1;     ///< -v +1, --quiet -1; unbounded
    int16_t force = 0;         ///< -f: any extension, replace without asking
    int16_t recursive = 0;     ///< -R: descend into directories
    int16_t convert = 0;       ///< -C: convert member names
    int16_t convert_level = 0; ///< -C bit mask 1, 2, 4
    int16_t touch = 0;         ///< -t: member times := archive time
    int16_t touch_stamp = 0;   ///< -t with a stamp: set the archive time first
    int16_t chcase = 0;        ///< -c: change the case of member names
    int16_t chcase_level = 0;  ///< -c bit mask 1, 2, 4, 8
    int16_t unshell = 0;       ///< -s: self-extracting archive to plain one
    int16_t strip = 0;         ///< -S: remove trailing garbage, Mac header
    int16_t no_chtime = 0;     ///< -n: leave the archive file's time alone
    int16_t except_lhd = 0;    ///< -d: leave -lhd- members out
    int16_t exam = 0;          ///< -e: check only
    int16_t mkbak = 0;         ///< -m: keep a .BAK copy
    int16_t put_trash = 0;     ///< -p: write the garbage to a file
    int16_t rename_mask = 0;   ///< -a +2, -b +3; 5 when each came once
    char old_name[256] = {};   ///< -a argument
    char new_name[256] = {};   ///< -b argument
};

extern SettingsRecord Settings;

/// The invocation name without directory and without a trailing ".exe".
extern char program_name[256];

/// The OR of every path's result: 0, 3 or -1.
extern int16_t exit_status;

/// The texts of the MS-DOS error numbers 0 to 35; the fallback follows.
extern const char* const error_texts[37];

/// Writes "NAME: " (when name is given and not empty) and the text of the
/// last failed host call's error number to standard error.
void report_error(const char* name);

/// The position in path where its final component begins (after the last
/// '/', '\\' or ':').
const char* base_name(const char* path);

/// Ends the process with status (-1 reaches the system as 255).
[[noreturn]] void terminate(int status);

/// Heap memory that ends the process when it runs out.
void* allocate_or_exit(size_t size);

/// Sets program_name from the program path.
void set_program_name(const char* program_path);
