// The zone's kept days against the C library's own answer, second by second
// around every change of offset and at times from all over the range.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

/// The zone of a test, put back afterwards.
class Zone : public ::testing::Test {
protected:
    void use(const char* name) { zone.emplace(std::string(name)); }
    void TearDown() override { use("JST-9"); }
    std::optional<host::Zone> zone;
};

host::Zone::Offset library(int64_t time) {
    const time_t t = time_t(time);
    struct tm broken;
    host::Zone::Offset offset;
    if (localtime_r(&t, &broken) == nullptr) return offset;
    offset.east = int32_t(broken.tm_gmtoff);
    offset.summer = broken.tm_isdst > 0;
    return offset;
}

/// The instants from 1900 to 2110 at which the C library's offset changes.
std::vector<int64_t> changes() {
    std::vector<int64_t> found;
    const int64_t step = 12 * 3600;
    int64_t previous = -2208988800;  // 1900-01-01
    host::Zone::Offset had = library(previous);
    for (int64_t t = previous + step; t < 4417977600; previous = t, t += step) {
        const host::Zone::Offset now = library(t);
        if (now == had) continue;
        int64_t low = previous, high = t;  // the change lies in (low, high]
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            (library(middle) == had ? low : high) = middle;
        }
        found.push_back(high);
        had = now;
    }
    return found;
}

void expect_offset(const host::Zone& zone, int64_t time, const char* name) {
    const host::Zone::Offset kept = zone.offset_at(time);
    const host::Zone::Offset expected = library(time);
    EXPECT_EQ(kept.east, expected.east) << name << " at " << time;
    EXPECT_EQ(kept.summer, expected.summer) << name << " at " << time;
}

TEST_F(Zone, KeptDaysAgreeWithTheLibraryAroundEveryChange) {
    const char* zones[] = {
        "Europe/London",
        "Australia/Lord_Howe",
        "America/Caracas",
        "Asia/Tehran",
        "Pacific/Chatham",
        "Africa/Casablanca",
        "America/New_York",
        "EST5EDT,M3.2.0,M11.1.0",
        "Pacific/Apia",
        "Europe/Dublin",
        "JST-9",
    };
    for (const char* name : zones) {
        use(name);
        const std::vector<int64_t> found = changes();
        if (std::string(name) != "JST-9") {
            EXPECT_GT(found.size(), 0u) << name;
        }
        for (const int64_t change : found) {
            // The day first asked about after its change, then before it.
            for (int64_t t = change + 3; t >= change - 3; --t) expect_offset(*zone, t, name);
            // Its day's first and last second.
            const int64_t start = change - (change % 86400 + 86400) % 86400;
            expect_offset(*zone, start, name);
            expect_offset(*zone, start + 86399, name);
        }
        // And times from all over the range, negative and far ones too.
        uint64_t seed = 12345;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            const int64_t time = int64_t(seed >> 30) - (int64_t(1) << 33);
            expect_offset(*zone, time, name);
        }
        for (const int64_t far : {int64_t(1) << 41, -(int64_t(1) << 41), int64_t(0), int64_t(-1)})
            expect_offset(*zone, far, name);
    }
}

TEST_F(Zone, EachZoneAnswersWithItsOwnOffsets) {
    const int64_t july = 1593561600;  // 2020-07-01 00:00 UTC
    use("Europe/London");
    EXPECT_EQ(zone->offset_at(july).east, 3600);
    EXPECT_TRUE(zone->offset_at(july).summer);
    // The days kept for London are not taken for the zone made next.
    use("JST-9");
    EXPECT_EQ(zone->offset_at(july).east, 9 * 3600);
    EXPECT_FALSE(zone->offset_at(july).summer);
}

}  // namespace
