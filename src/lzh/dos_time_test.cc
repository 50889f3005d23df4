// The run's DOS clock against the plain conversion and against the C
// library's mktime, in real zones around their changes of offset.
#include "lzh/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

/// The zone of a test, put back afterwards.
class DosClock : public ::testing::Test {
protected:
    void use(const char* name) { zone.emplace(std::string(name)); }
    void TearDown() override { use("JST-9"); }
    std::optional<host::Zone> zone;
};

/// mktime of a clock time (counted as if UTC) with tm_isdst = -1, after a
/// conversion of a clock time `primed` seconds away: mktime starts from the
/// offset of its previous call, so that where a change of offset shows a
/// clock time twice, or skips it, its answer depends on that call.
int64_t libc_time(int64_t clock, int64_t primed) {
    auto convert = [](int64_t seconds) {
        const time_t t = time_t(seconds);
        struct tm fields;
        gmtime_r(&t, &fields);
        fields.tm_isdst = -1;
        return int64_t(std::mktime(&fields));
    };
    convert(clock + primed);
    return convert(clock);
}

/// The clock time a calendar time shows, counted as if UTC.
int64_t shown(int64_t time) {
    const time_t t = time_t(time);
    struct tm fields;
    localtime_r(&t, &fields);
    return time + fields.tm_gmtoff;
}

/// The clock time of an in-range stamp, counted as if UTC.
int64_t clock_of(uint32_t stamp) {
    const lzh::DosFields f = lzh::unpack_dos(stamp);
    struct tm fields {};
    fields.tm_year = f.years + 80;
    fields.tm_mon = f.month - 1;
    fields.tm_mday = f.day;
    fields.tm_hour = f.hour;
    fields.tm_min = f.minute;
    fields.tm_sec = f.seconds2 * 2;
    return int64_t(timegm(&fields));
}

uint32_t stamp_of_clock(int64_t clock) {
    const time_t t = time_t(clock);
    struct tm f;
    gmtime_r(&t, &f);
    lzh::DosFields fields{f.tm_year - 80, f.tm_mon + 1, f.tm_mday,
                          f.tm_hour,      f.tm_min,     f.tm_sec / 2};
    return lzh::pack_dos(fields);
}

/// The instants 1980 ... 2045 at which the zone's offset changes.
std::vector<int64_t> changes(const host::Zone& zone) {
    std::vector<int64_t> found;
    const int64_t step = 6 * 3600;
    int64_t previous = 315532800;  // 1980-01-01
    for (int64_t t = previous + step; t < 2366841600; previous = t, t += step) {
        if (zone.offset_at(t).east == zone.offset_at(previous).east) continue;
        int64_t low = previous, high = t;  // the change lies in (low, high]
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            (zone.offset_at(middle).east == zone.offset_at(low).east ? low : high) = middle;
        }
        found.push_back(high);
    }
    return found;
}

TEST_F(DosClock, AgreesWithThePlainConversionAndMktimeAroundEveryChange) {
    const char* zones[] = {
        "Europe/London",   "Australia/Lord_Howe", "America/Caracas",        "Asia/Tehran",
        "Pacific/Chatham", "Africa/Casablanca",   "America/Sao_Paulo",      "America/New_York",
        "Pacific/Apia",    "Pacific/Kiritimati",  "EST5EDT,M3.2.0,M11.1.0", "JST-9",
    };
    for (const char* name : zones) {
        use(name);
        lzh::DosClock clock(*zone);
        std::vector<uint32_t> stamps;
        size_t changes_seen = 0;
        for (const int64_t change : changes(*zone)) {
            ++changes_seen;
            const int64_t before = change + zone->offset_at(change - 1).east;
            const int64_t after = change + zone->offset_at(change).east;
            // Every 4 minutes from two hours before the first clock time
            // the change touches to two hours after the last, and the
            // seconds at either edge.
            const int64_t from = std::min(before, after) - 7200,
                          to = std::max(before, after) + 7200;
            for (int64_t c = from; c <= to; c += 240) stamps.push_back(stamp_of_clock(c));
            for (const int64_t edge : {before, after})
                for (int64_t c = edge - 4; c <= edge + 4; c += 2)
                    stamps.push_back(stamp_of_clock(c));
        }
        if (std::string(name) != "JST-9") {
            EXPECT_GT(changes_seen, 0u) << name;
        }
        // And stamps from all over the range, out-of-range fields included.
        uint32_t seed = 12345;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t any = seed;
            stamps.push_back(i % 4 == 0
                                 ? any
                                 : lzh::pack_dos({int(any >> 25) % 128, 1 + int(any >> 8) % 12,
                                                  1 + int(any >> 3) % 28, int(any >> 14) % 24,
                                                  int(any >> 20) % 60, int(any) % 30}));
        }
        for (const uint32_t stamp : stamps) {
            const int64_t plain = lzh::dos_to_calendar(stamp, *zone);
            ASSERT_EQ(clock.to_calendar(stamp), plain) << name << " " << std::hex << stamp;
            const lzh::DosFields f = lzh::unpack_dos(stamp);
            const bool in_range = f.month >= 1 && f.month <= 12 && f.day >= 1 && f.hour < 24 &&
                                  f.minute < 60 && f.seconds2 < 30 &&
                                  lzh::unpack_dos(stamp_of_clock(clock_of(stamp))).day == f.day;
            if (!in_range) continue;
            const int64_t c = clock_of(stamp);
            const int64_t first = libc_time(c, -3 * 86400), second = libc_time(c, 3 * 86400);
            if (first == second) {
                ASSERT_EQ(plain, first) << name << " " << std::hex << stamp;
            } else if (shown(first) == c && shown(second) == c) {
                // Shown twice: the first showing.
                ASSERT_EQ(plain, std::min(first, second)) << name << " " << std::hex << stamp;
            } else {
                // Skipped: one of mktime's readings.
                ASSERT_TRUE(plain == first || plain == second) << name << " " << std::hex << stamp;
            }
            // And back: the clock time shown, from the cache or the long way.
            ASSERT_EQ(clock.to_dos(plain), lzh::calendar_to_dos(plain, *zone)) << name;
            if (shown(plain) == c) {
                ASSERT_EQ(clock.to_dos(plain), stamp) << name << " " << std::hex << stamp;
            }
            ASSERT_EQ(clock.kept_time(plain + 1), lzh::dos_kept_time(plain + 1, *zone)) << name;
        }
    }
}

TEST_F(DosClock, ReadsEveryTimeWordOfADayItKeeps) {
    // Every clock time of a day met before, and every time word with a
    // field out of range, the same as the plain conversion.
    for (const char* name : {"JST-9", "Europe/London"}) {
        use(name);
        lzh::DosClock clock(*zone);
        for (const uint32_t date : {lzh::pack_dos({15, 1, 17, 0, 0, 0}) >> 16,
                                    lzh::pack_dos({40, 7, 31, 0, 0, 0}) >> 16}) {
            (void)clock.to_calendar(date << 16);
            for (uint32_t time = 0; time <= 0xFFFF; ++time) {
                const uint32_t stamp = date << 16 | time;
                ASSERT_EQ(clock.to_calendar(stamp), lzh::dos_to_calendar(stamp, *zone))
                    << name << " " << std::hex << stamp;
            }
        }
    }
}

TEST_F(DosClock, ReadsLondonsClockAroundItsChanges) {
    use("Europe/London");
    lzh::DosClock clock(*zone);
    // Local clock times of 2019 and the UTC times they stand for.
    const struct {
        int month, day, hour;
        int64_t utc;
    } cases[] = {
        {3, 28, 12, 1553774400},  // 12:00 UTC, three days before the change
        {3, 31, 0, 1553990400},   // the day of the change: 00:00 UTC
        {3, 31, 1, 1553994000},   // skipped: read with the offset before, 01:00 UTC
        {3, 31, 2, 1553994000},   // 02:00 BST is 01:00 UTC
        {4, 2, 12, 1554202800},   // 11:00 UTC
        {10, 27, 1, 1572134400},  // shown twice: the first time, 00:00 UTC
        {10, 27, 2, 1572141600},  // 02:00 UTC
    };
    for (const auto& c : cases) {
        const uint32_t stamp = lzh::pack_dos({2019 - 1980, c.month, c.day, c.hour, 0, 0});
        EXPECT_EQ(clock.to_calendar(stamp), c.utc) << c.month << "-" << c.day << " " << c.hour;
        EXPECT_EQ(lzh::dos_to_calendar(stamp, *zone), c.utc) << c.month << "-" << c.day;
    }
}

}  // namespace
