// What the command line asked for: the one options value every operation
// reads.  Filled once by the command line, then never changed.
#pragma once

#include <optional>
#include <string>

namespace ops {

/// A -t time stamp, [[CC]YY]MMDDhhmm[.ss] in local time, as parsed.
struct StampArgument {
    int year = 0;    ///< calendar year minus 1980
    int month = 1;   ///< 1 to 12
    int day = 1;     ///< 1 to the length of the month
    int hour = 0;    ///< 0 to 23
    int minute = 0;  ///< 0 to 59
    int second = 0;  ///< 0 to 59
};

/// The member rename of -a and -b.
struct RenamePair {
    std::string old_name;  ///< compared without regard to ASCII case
    std::string new_name;  ///< stored as given
};

/// -C levels (bit mask).
namespace convert_bits {
constexpr int root = 1;     ///< a leading root separator becomes '_'
constexpr int special = 2;  ///< special characters become '_'
constexpr int periods = 4;  ///< every period but the last becomes '_'
}  // namespace convert_bits

/// -c levels (bit mask).
namespace case_bits {
constexpr int node = 1;       ///< the node
constexpr int extension = 2;  ///< the extension
constexpr int initials = 4;   ///< the first letters of node and extension
constexpr int lower = 8;      ///< lower case instead of upper case
}  // namespace case_bits

struct Options {
    bool ignore = false;                       ///< -i: relax archive and SFX recognition
    bool reverse = false;                      ///< -r: oldest instead of newest member time
    int verbosity = 1;                         ///< -v +1, --quiet -1; unbounded
    bool force = false;                        ///< -f: any extension, replace without asking
    bool recursive = false;                    ///< -R: descend into directories
    std::optional<int> convert;                ///< -C and its level
    std::optional<int> chcase;                 ///< -c and its level
    bool touch = false;                        ///< -t: member times := archive time
    std::optional<StampArgument> touch_stamp;  ///< -t with a stamp
    bool unshell = false;                      ///< -s: self-extracting archive to a plain one
    bool strip = false;                        ///< -S: remove trailing garbage and a Mac header
    bool no_chtime = false;                    ///< -n: leave the archive file's time alone
    bool except_lhd = false;                   ///< -d: leave -lhd- members out
    bool exam = false;                         ///< -e: check only, write nothing
    bool dry_run = false;              ///< --dry-run: every check, no write; the changes listed
    bool mkbak = false;                ///< -m: keep a .BAK copy
    bool put_trash = false;            ///< -p: write the garbage to a file
    std::optional<RenamePair> rename;  ///< -a and -b, each given once
    int lock_wait = 60;                ///< --lock-wait: seconds to wait for another run's lock

    bool converts_names() const { return convert.has_value() || chcase.has_value(); }
    /// The operations that run the member header edit pass.
    bool edits_headers() const { return touch || converts_names() || strip; }
};

}  // namespace ops
