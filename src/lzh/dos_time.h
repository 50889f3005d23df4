// MS-DOS date and time stamps, and their conversion to calendar time.
//
// A DOS stamp is 32 bits in local time with 2-second steps: the time word in
// the low 16 bits (bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours), the
// date word in the high 16 bits (bits 0-4 day, 5-8 month, 9-15 years since
// 1980), so it covers 1980 to 2107.
#pragma once

#include <array>
#include <cstdint>

namespace lzh {

/// The fields of a DOS stamp.
struct DosFields {
    int years = 0;     ///< since 1980, 0 to 127
    int month = 1;     ///< 1 to 12
    int day = 1;       ///< 1 to 31
    int hour = 0;
    int minute = 0;
    int seconds2 = 0;  ///< seconds / 2
};

/// The fields of a stamp.
DosFields unpack_dos(uint32_t stamp);
/// The stamp of the fields, each value cut to its field's width.
uint32_t pack_dos(const DosFields& fields);

/// The calendar time of a stamp in the local zone, with the offset the zone
/// has on that date; out-of-range fields carry over (month 0 is December of
/// the year before).
int64_t dos_to_calendar(uint32_t stamp);

/// The local stamp of a calendar time.  A year before 1980 is stored as 1980
/// and one after 2107 as 2107, month, day and clock kept.
uint32_t calendar_to_dos(int64_t time);

/// The time a DOS file system keeps for a calendar time: to local DOS date
/// and time and back (even seconds, years held to 1980 ... 2107).
int64_t dos_kept_time(int64_t time);

/// dos_to_calendar for the many stamps of one archive: the calendar time of
/// each hour met is kept, and a stamp of an hour already met costs a sum
/// (unless the zone changes its offset within that hour, or the stamp's
/// fields are out of range; those go the long way).
class DosClock {
public:
    int64_t to_calendar(uint32_t stamp);

private:
    struct Hour {
        uint32_t key = UINT32_MAX;  ///< the stamp's date and hour bits
        int64_t start = 0;          ///< the calendar time of minute 0
        bool even = false;          ///< the hour has one offset throughout
    };
    std::array<Hour, 64> hours_{};
};

/// A level-2 stamp: seconds since 1970 held to 0 ... 2^32 - 1.
uint32_t level2_stamp(int64_t time);

}  // namespace lzh
