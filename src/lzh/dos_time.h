// MS-DOS date and time stamps, and their conversion to calendar time.
//
// A DOS stamp is 32 bits in local time with 2-second steps: the time word in
// the low 16 bits (bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours), the
// date word in the high 16 bits (bits 0-4 day, 5-8 month, 9-15 years since
// 1980), so it covers 1980 to 2107.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"

namespace lzh {

/// The fields of a DOS stamp.
struct DosFields {
    int years = 0;  ///< since 1980, 0 to 127
    int month = 1;  ///< 1 to 12
    int day = 1;    ///< 1 to 31
    int hour = 0;
    int minute = 0;
    int seconds2 = 0;  ///< seconds / 2
};

/// The fields of a stamp.
DosFields unpack_dos(uint32_t stamp);
/// The stamp of the fields, each value cut to its field's width.
uint32_t pack_dos(const DosFields& fields);

/// The calendar time of a stamp in a zone, with the offset the zone has on
/// that date; out-of-range fields carry over (month 0 is December of the
/// year before).  A clock time that the zone's change of offset shows twice
/// is its first showing; one that the change skips is read with the offset
/// before the change, unless that one is summer time (then with the offset
/// after it), as mktime reads it.
int64_t dos_to_calendar(uint32_t stamp, const host::Zone& zone);

/// The local stamp of a calendar time.  A year before 1980 is stored as 1980
/// and one after 2107 as 2107, month, day and clock kept.
uint32_t calendar_to_dos(int64_t time, const host::Zone& zone);

/// The time a DOS file system keeps for a calendar time: to local DOS date
/// and time and back (even seconds, years held to 1980 ... 2107).
int64_t dos_kept_time(int64_t time, const host::Zone& zone);

/// The seconds since midnight of a DOS time word, as the sum of its entries
/// in two tables: its bits 5-15 (hour and minute) and 0-4 (seconds / 2).
/// A field out of range has an entry so far below zero that the sum is
/// below zero.
namespace clock_tables {
constexpr int32_t out_of_range = -(int32_t{1} << 30);
inline constexpr std::array<int32_t, 2048> hour_minute = [] {
    std::array<int32_t, 2048> table{};
    for (int32_t i = 0; i < 2048; ++i) {
        const int32_t hour = i >> 6, minute = i & 0x3F;
        table[size_t(i)] = hour > 23 || minute > 59 ? out_of_range : hour * 3600 + minute * 60;
    }
    return table;
}();
inline constexpr std::array<int32_t, 32> seconds2 = [] {
    std::array<int32_t, 32> table{};
    for (int32_t i = 0; i < 32; ++i) table[size_t(i)] = i > 29 ? out_of_range : i * 2;
    return table;
}();
}  // namespace clock_tables

/// The conversions above for the many stamps of a run, with the same
/// results: the offset of each local day met is kept, so that a stamp of a
/// day already met costs a sum.  A day is kept when the zone has one offset
/// from 15 hours before it to 13 hours after it (any clock time of the day
/// then has one calendar time, at that offset); the days around a change of
/// offset, and stamps whose fields are out of range, go the long way.
/// (Two changes of a zone's offset lie more than 27 hours apart.)
class DosClock {
public:
    explicit DosClock(const host::Zone& zone) : zone_(zone) {}

    const host::Zone& zone() const { return zone_; }
    int64_t to_calendar(uint32_t stamp) {
        // A stamp of an even day met before costs a sum.
        const uint32_t date = stamp >> 16;
        const Day& d = days_[date % days_.size()];
        const int32_t clock = clock_tables::hour_minute[(stamp >> 5) & 0x7FF] +
                              clock_tables::seconds2[stamp & 0x1F];
        if (d.even_date != (date | Day::even) || clock < 0) [[unlikely]]
            return to_calendar_first(stamp);
        return d.start + clock;
    }
    uint32_t to_dos(int64_t time);
    int64_t kept_time(int64_t time) { return to_calendar(to_dos(time)); }

private:
    struct Day {
        /// The bit of even_date that tells an even day.
        static constexpr uint32_t even = 1u << 16;
        int64_t start = 0;  ///< the calendar time of 00:00:00
        uint16_t date = 0;  ///< the stamp's date word
        enum class State : uint8_t { empty, even, uneven } state = State::empty;
        /// The date word and even, for an even day; 0 for another (no
        /// date word and even make 0).
        uint32_t even_date = 0;
    };
    /// The entry of a date word, worked out when the slot holds another.
    const Day& day(uint16_t date);
    /// to_calendar for a day not met yet, or not even, or out-of-range fields.
    int64_t to_calendar_first(uint32_t stamp);

    const host::Zone& zone_;
    std::array<Day, 1024> days_{};
    const Day* last_ = nullptr;  ///< the even day worked out last
};

/// A level-2 stamp: seconds since 1970 held to 0 ... 2^32 - 1.
uint32_t level2_stamp(int64_t time);

}  // namespace lzh
