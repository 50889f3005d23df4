#include "lzh/dos_time.h"

#include "host/host.h"

namespace lzh {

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

int64_t dos_to_calendar(uint32_t stamp) {
    const DosFields f = unpack_dos(stamp);
    host::LocalTime local;
    local.second = f.seconds2 * 2;
    local.minute = f.minute;
    local.hour = f.hour;
    local.day = f.day;
    local.month = f.month - 1;
    local.year = f.years + 80;
    return host::make_time(local);
}

uint32_t calendar_to_dos(int64_t time) {
    const host::LocalTime local = host::local_time(time);
    DosFields f;
    f.years = local.year - 80;
    if (f.years < 0) f.years = 0;
    if (f.years > 127) f.years = 127;
    f.month = local.month + 1;
    f.day = local.day;
    f.hour = local.hour;
    f.minute = local.minute;
    f.seconds2 = local.second / 2;
    return pack_dos(f);
}

int64_t dos_kept_time(int64_t time) { return dos_to_calendar(calendar_to_dos(time)); }

int64_t DosClock::to_calendar(uint32_t stamp) {
    const DosFields f = unpack_dos(stamp);
    if (f.minute > 59 || f.seconds2 > 29) return dos_to_calendar(stamp);
    const uint32_t key = stamp >> 11;
    Hour& hour = hours_[key % hours_.size()];
    if (hour.key != key) {
        hour.key = key;
        hour.start = dos_to_calendar(key << 11);
        // One offset from the first to the last second of the hour.
        hour.even = dos_to_calendar((key << 11) | (59u << 5) | 29u) == hour.start + 3598;
    }
    if (!hour.even) return dos_to_calendar(stamp);
    return hour.start + f.minute * 60 + f.seconds2 * 2;
}

uint32_t level2_stamp(int64_t time) {
    if (time < 0) return 0;
    if (time > int64_t(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(time);
}

}  // namespace lzh
