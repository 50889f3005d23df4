#include "lzh/dos_time.h"

#include <algorithm>

namespace lzh {

namespace {

constexpr int64_t day_seconds = 86400;
/// The calendar times a clock time can stand for lie within this much of
/// it: offsets run from UTC-12 to UTC+14, with an hour to spare.
constexpr int64_t earliest = int64_t{15} * 3600;  ///< before the clock time
constexpr int64_t latest = int64_t{13} * 3600;    ///< after it

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

/// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = floor_div(year, 400);
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 +
                               day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct Date {
    int64_t year;
    int month;  ///< 1 to 12
    int day;
};

Date civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = floor_div(days, 146097);
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era -
                                (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int day = int(day_of_year - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return Date{era * 400 + year_of_era + (month <= 2), month, day};
}

/// The stamp's clock time counted like a calendar time (as if the zone were
/// UTC), out-of-range fields carried over.
int64_t clock_seconds(const DosFields& f) {
    int64_t year = 1980 + f.years;
    int64_t month = f.month - 1;
    year += floor_div(month, 12);
    month -= floor_div(month, 12) * 12;
    const int64_t days = days_from_civil(year, int(month) + 1, 1) + f.day - 1;
    return days * day_seconds + int64_t{f.hour} * 3600 + int64_t{f.minute} * 60 +
           int64_t{f.seconds2} * 2;
}

/// The calendar time of a clock time in the zone.
int64_t from_clock(int64_t clock, const host::Zone& zone) {
    const host::Zone::Offset before = zone.offset_at(clock - earliest);
    const host::Zone::Offset after = zone.offset_at(clock + latest);
    if (before.east == after.east) return clock - before.east;
    // The offset changes near the clock time: it stands for the calendar
    // times at the offsets before and after that show it.
    const int64_t early = clock - before.east;
    const int64_t late = clock - after.east;
    const bool early_shows = zone.offset_at(early).east == before.east;
    const bool late_shows = zone.offset_at(late).east == after.east;
    if (early_shows && late_shows) return std::min(early, late);
    if (early_shows) return early;
    if (late_shows) return late;
    // A clock time the change skips.
    return before.summer ? late : early;
}

bool valid_date(const DosFields& f) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f.month < 1 || f.month > 12 || f.day < 1) return false;
    const int year = 1980 + f.years;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return f.day <= lengths[f.month - 1] + (f.month == 2 && leap);
}

}  // namespace

DosFields unpack_dos(uint32_t stamp) {
    const unsigned time = stamp & 0xFFFF;
    const unsigned date = stamp >> 16;
    DosFields f;
    f.seconds2 = int(time & 0x1F);
    f.minute = int((time >> 5) & 0x3F);
    f.hour = int(time >> 11);
    f.day = int(date & 0x1F);
    f.month = int((date >> 5) & 0x0F);
    f.years = int(date >> 9);
    return f;
}

uint32_t pack_dos(const DosFields& f) {
    const uint32_t time = uint32_t(f.seconds2 & 0x1F) | (uint32_t(f.minute & 0x3F) << 5) |
                          (uint32_t(f.hour & 0x1F) << 11);
    const uint32_t date = uint32_t(f.day & 0x1F) | (uint32_t(f.month & 0x0F) << 5) |
                          (uint32_t(f.years & 0x7F) << 9);
    return time | (date << 16);
}

int64_t dos_to_calendar(uint32_t stamp, const host::Zone& zone) {
    return from_clock(clock_seconds(unpack_dos(stamp)), zone);
}

uint32_t calendar_to_dos(int64_t time, const host::Zone& zone) {
    const int64_t clock = time + zone.offset_at(time).east;
    const int64_t days = floor_div(clock, day_seconds);
    const int64_t seconds = clock - days * day_seconds;
    const Date date = civil_from_days(days);
    DosFields f;
    f.years = int(std::clamp<int64_t>(date.year - 1980, 0, 127));
    f.month = date.month;
    f.day = date.day;
    f.hour = int(seconds / 3600);
    f.minute = int(seconds / 60 % 60);
    f.seconds2 = int(seconds % 60 / 2);
    return pack_dos(f);
}

int64_t dos_kept_time(int64_t time, const host::Zone& zone) {
    return dos_to_calendar(calendar_to_dos(time, zone), zone);
}

const DosClock::Day& DosClock::day(uint16_t date) {
    Day& day = days_[date % days_.size()];
    if (day.state != Day::State::empty && day.date == date) return day;
    if (&day == last_) last_ = nullptr;
    day.date = date;
    day.state = Day::State::uneven;
    day.even_date = 0;
    const DosFields f = unpack_dos(uint32_t(date) << 16);
    if (!valid_date(f)) return day;
    // One offset at three points no more than 27 hours apart, from 15
    // hours before the day to 13 hours after it: no change between them.
    const int64_t midnight = clock_seconds(f);
    const int32_t offset = zone_.offset_at(midnight - earliest).east;
    if (zone_.offset_at(midnight + day_seconds / 2).east != offset ||
        zone_.offset_at(midnight + day_seconds + latest).east != offset)
        return day;
    day.state = Day::State::even;
    day.even_date = uint32_t(date) | Day::even;
    day.start = midnight - offset;
    return day;
}

int64_t DosClock::to_calendar_first(uint32_t stamp) {
    const unsigned time = stamp & 0xFFFF;
    const unsigned seconds2 = time & 0x1F;
    const unsigned minute = (time >> 5) & 0x3F;
    const unsigned hour = time >> 11;
    if (hour > 23 || minute > 59 || seconds2 > 29) return dos_to_calendar(stamp, zone_);
    const Day& d = day(uint16_t(stamp >> 16));
    if (d.state != Day::State::even) return dos_to_calendar(stamp, zone_);
    last_ = &d;
    return d.start + int64_t(hour * 3600 + minute * 60 + seconds2 * 2);
}

uint32_t DosClock::to_dos(int64_t time) {
    // Within the even day used last.
    if (last_ == nullptr || time < last_->start || time >= last_->start + day_seconds)
        return calendar_to_dos(time, zone_);
    const auto seconds = uint32_t(time - last_->start);
    const uint32_t clock = ((seconds / 3600) << 11) | ((seconds / 60 % 60) << 5) |
                           (seconds % 60 / 2);
    return (uint32_t(last_->date) << 16) | clock;
}

uint32_t level2_stamp(int64_t time) {
    if (time < 0) return 0;
    if (time > int64_t(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(time);
}

}  // namespace lzh
