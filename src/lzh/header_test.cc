// The format core: CRC, checksum, method ids, name components, checksum
// and header CRC repair, and the DOS time conversions in real zones.
#include "lzh/header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "lzh/crc16.h"
#include "lzh/dos_time.h"
#include "lzh/seal_wide.h"
#include "lzh/walker.h"
#include "lzh_builder.h"

namespace {

TEST(Crc16, StandardCheckValues) {
    EXPECT_EQ(lzh::crc16(reinterpret_cast<const uint8_t*>("abc"), 3), 0x9738);
    EXPECT_EQ(lzh::crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xBB3D);
    // A continued CRC equals the CRC of the whole.
    const uint16_t first = lzh::crc16(reinterpret_cast<const uint8_t*>("1234"), 4);
    EXPECT_EQ(lzh::crc16(reinterpret_cast<const uint8_t*>("56789"), 5, first), 0xBB3D);
    EXPECT_EQ(lzh::crc16(nullptr, 0, 0x1234), 0x1234);
}

/// CRC-16/ARC one bit at a time, the bytes at zero_at and zero_at + 1 taken
/// as zeros (none when zero_at is past the end).
uint16_t bitwise_crc(const uint8_t* bytes, size_t count, uint16_t initial, size_t zero_at) {
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        crc ^= (i == zero_at || i == zero_at + 1) ? 0 : bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

TEST(Crc16, EveryWayGivesTheBitwiseCrc) {
    // The tables from any initial value, the folded and the wide forms
    // (where the processor has them) and the choice between them, at every
    // length and start, with and without a zeroed field.
    namespace ways = lzh::crc16_ways;
    const bool folded = ways::folding_available();
    const bool wide = ways::wide_available();
    uint8_t bytes[340];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 37 + (i >> 3) * 11 + 5);
    for (size_t start = 0; start < 32; ++start)
        for (size_t length = 0; length <= 300; ++length) {
            const uint8_t* data = bytes + start;
            for (const uint16_t initial : {uint16_t(0x4D2), uint16_t(0xFFFF)}) {
                const uint16_t continued = bitwise_crc(data, length, initial, length);
                ASSERT_EQ(ways::by_table(data, length, initial), continued)
                    << initial << ' ' << start << ' ' << length;
                ASSERT_EQ(lzh::crc16(data, length, initial), continued)
                    << initial << ' ' << start << ' ' << length;
            }
            const uint16_t whole = bitwise_crc(data, length, 0, length);
            ASSERT_EQ(ways::by_table(data, length, 0), whole) << start << ' ' << length;
            ASSERT_EQ(lzh::crc16(data, length), whole) << start << ' ' << length;
            if (folded && length >= 16) {
                ASSERT_EQ(ways::folded(data, length), whole) << start << ' ' << length;
            }
            if (wide && length >= 32) {
                ASSERT_EQ(ways::wide(data, length), whole) << start << ' ' << length;
            }
            // The field everywhere in the shorter messages; in the longer
            // ones at the edges of the vectors of every form (and at every
            // start, only at the message's ends).
            for (size_t zero_at = 0; zero_at + 2 <= length; ++zero_at) {
                const size_t from_end = length - zero_at;
                const bool at_edge = zero_at % 16 < 2 || zero_at % 16 == 15 || from_end % 16 < 3 ||
                                     from_end % 16 == 15;
                if (length > 130 && !at_edge) continue;
                if (start % 8 != 0 && length > 70 && zero_at > 2 && from_end > 3) continue;
                const uint16_t zeroed = bitwise_crc(data, length, 0, zero_at);
                ASSERT_EQ(ways::by_table_zeroed(data, length, zero_at), zeroed)
                    << start << ' ' << length << ' ' << zero_at;
                ASSERT_EQ(lzh::crc16_zeroed(data, length, zero_at), zeroed)
                    << start << ' ' << length << ' ' << zero_at;
                if (folded && length >= 16) {
                    ASSERT_EQ(ways::folded_zeroed(data, length, zero_at), zeroed)
                        << start << ' ' << length << ' ' << zero_at;
                }
                if (wide && length >= 32) {
                    ASSERT_EQ(ways::wide_zeroed(data, length, zero_at), zeroed)
                        << start << ' ' << length << ' ' << zero_at;
                }
            }
        }
}

TEST(HeaderChecksum, SumsTheBaseHeaderAfterTheFirstTwoBytes) {
    uint8_t zero[4] = {0, 0x55, 1, 2};
    EXPECT_EQ(lzh::header_checksum(zero), 0);
    uint8_t header[6] = {4, 0, 0x80, 0x80, 0x01, 0x02};
    EXPECT_EQ(lzh::header_checksum(header), 0x03);
    // Every size, bytes high and low, against a sum byte by byte.
    for (int fill : {0x00, 0xFF, -1}) {
        uint8_t bytes[257];
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = fill >= 0 ? uint8_t(fill) : uint8_t(i * 53 + (i >> 2) * 7 + 1);
        for (int size = 0; size <= 255; ++size) {
            bytes[0] = uint8_t(size);
            unsigned sum = 0;
            for (int i = 0; i < size; ++i) sum += bytes[2 + i];
            ASSERT_EQ(lzh::header_checksum(bytes), uint8_t(sum)) << fill << ' ' << size;
        }
    }
}

/// seal_wrong of a header of length bytes from bytes (its base header
/// size already in place), with a CRC field at every place (every 13th
/// byte of the longer ones) and none, sealed and with one bit wrong at a
/// few places, against the checksum and the CRC checked on their own.
void check_seals(const uint8_t* bytes, size_t length, int level) {
    for (size_t crc_at = 0; crc_at + 2 <= length; crc_at += (length <= 70 ? 1 : 13)) {
        if (crc_at == 1) continue;
        std::vector<uint8_t> header(bytes, bytes + length);
        const std::optional<uint16_t> field = crc_at == 0
                                                  ? std::nullopt
                                                  : std::optional<uint16_t>(uint16_t(crc_at));
        lzh::reseal(header, level, field);
        for (const size_t flipped : {length, size_t(1), size_t(2), length / 2, length - 1}) {
            std::vector<uint8_t> tried = header;
            if (flipped < length) tried[flipped] ^= 0x10;
            const bool wrong = lzh::checksum_wrong(tried, level) ||
                               lzh::header_crc_wrong(tried, field);
            ASSERT_EQ(lzh::seal_wrong(tried.data(), length, level, uint16_t(crc_at)), wrong)
                << level << ' ' << length << ' ' << int(bytes[0]) << ' ' << crc_at << ' '
                << flipped;
#ifdef LZH_SEAL_WIDE_TARGET
            // The form a walk compiled for the wide forms inlines.
            if (lzh::seal_checks_wide()) {
                ASSERT_EQ(lzh::seal_wrong_wide(tried.data(), length, level, uint16_t(crc_at)),
                          wrong)
                    << level << ' ' << length << ' ' << int(bytes[0]) << ' ' << crc_at << ' '
                    << flipped;
            }
#endif
        }
    }
}

TEST(SealWrong, AgreesWithTheChecksumAndTheCrcOneByOne) {
    // Headers of every size, their base header the whole header or (as in
    // level 1) its front: the checks together against each on its own.
    uint8_t bytes[300];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 29 + (i >> 4) * 3 + 7);
    for (int level = 0; level <= 2; ++level)
        for (size_t length = 2; length <= 257; ++length)
            for (const size_t base : {length, length * 2 / 3, size_t(24)}) {
                if (base < 2 || base > length || (base != length && level != 1)) continue;
                bytes[0] = uint8_t(base - 2);
                check_seals(bytes, length, level);
            }
}

TEST(Method, AcceptsTheWholeFamilyInItsOwnCase) {
    struct Case {
        const char* id;
        lzh::Method method;
        bool accepted;
    };
    using M = lzh::Method;
    const Case cases[] = {
        {"-lh0-", M::lh0, true},      {"-lh1-", M::lh1, true},      {"-lh2-", M::lh2, true},
        {"-lh3-", M::lh3, true},      {"-lh4-", M::lh4, true},      {"-lh5-", M::lh5, true},
        {"-lh6-", M::lh6, true},      {"-lh7-", M::lh7, true},      {"-lhx-", M::lhx, true},
        {"-lhd-", M::lhd, true},      {"-lzs-", M::lzs, true},      {"-lz4-", M::lz4, true},
        {"-lz5-", M::lz5, true},      {"-pm0-", M::pm0, true},      {"-pm1-", M::pm1, true},
        {"-pm2-", M::pm2, true},      {"-LH5-", M::unknown, false}, {"-PM0-", M::unknown, false},
        {"-Lzs-", M::unknown, false}, {"-lh8-", M::unknown, false}, {"-pm3-", M::unknown, false},
        {"-lz1-", M::unknown, false}, {"", M::unknown, false},
    };
    for (const Case& c : cases) {
        uint8_t id[5] = {};
        std::memcpy(id, c.id, std::strlen(c.id));
        EXPECT_EQ(lzh::method_of(id), c.method) << c.id;
        EXPECT_EQ(lzh::method_accepted(id), c.accepted) << c.id;
    }
}

TEST(Method, EveryIdOfFiveBytesAsTheTableSaysIt) {
    // Ids near the family's: every byte from a set of those that occur in
    // them and their neighbours, compared with the table of ids.
    const uint8_t letters[] = {0,   '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', 'd',
                               'h', 'l', 'm', 'p', 's', 'x', 'z', 'H', 'L', '/', 0xFF};
    uint8_t id[5];
    for (uint8_t a : letters)
        for (uint8_t b : letters)
            for (uint8_t c : letters)
                for (uint8_t d : {uint8_t('-'), uint8_t('+'), uint8_t(0)}) {
                    id[0] = d == 0 ? uint8_t('+') : uint8_t('-');
                    id[1] = a;
                    id[2] = b;
                    id[3] = c;
                    id[4] = d == 0 ? uint8_t('-') : d;
                    lzh::Method expected = lzh::Method::unknown;
                    for (size_t i = 0; i < lzh::method_count; ++i)
                        if (std::memcmp(id, lzh::method_ids[i], 5) == 0) expected = lzh::Method(i);
                    ASSERT_EQ(lzh::method_of(id), expected)
                        << int(a) << ' ' << int(b) << ' ' << int(c) << ' ' << int(d);
                }
}

TEST(FinalComponent, SkipsShiftJisSecondBytes) {
    const struct {
        std::string name;
        size_t final;
    } cases[] = {
        {"dir\\sub/x\xFFname", 10},
        {"\x95\x5C\\a", 3},  // a character whose second byte is '\'
        {"abc\x81", 0},      // a lone lead byte at the end
        {"readme.txt", 0},
        {std::string("a/b\0c/d", 7), 2},  // the name ends at a zero byte
    };
    for (const auto& c : cases) EXPECT_EQ(lzh::final_component(c.name), c.final) << c.name;
}

TEST(Reseal, RepairsChecksumAndHeaderCrcOnly) {
    for (int level = 0; level <= 2; ++level) {
        fixture::Member m;
        m.level = level;
        m.name = "A.TXT";
        m.bad_checksum = level < 2;
        m.bad_header_crc = level > 0;
        fixture::Member good = m;
        good.bad_checksum = good.bad_header_crc = false;
        const fixture::Bytes bad = fixture::Archive{{m}}.bytes();
        const fixture::Bytes right = fixture::Archive{{good}}.bytes();
        lzh::MemorySource source(bad);
        lzh::MemberWalker walker(source);
        ASSERT_EQ(walker.next(), lzh::Event::member) << level;
        const lzh::Member& member = walker.member();
        std::vector<uint8_t> header(member.header.begin(), member.header.end());
        EXPECT_EQ(lzh::checksum_wrong(header, level), level < 2) << level;
        EXPECT_EQ(lzh::header_crc_wrong(header, member.header_crc_at), level > 0) << level;
        lzh::reseal(header, level, member.header_crc_at);
        EXPECT_EQ(header, std::vector<uint8_t>(right.begin(), right.begin() + long(header.size())))
            << level;
        EXPECT_FALSE(lzh::checksum_wrong(header, level));
        EXPECT_FALSE(lzh::header_crc_wrong(header, member.header_crc_at));
    }
}

/// A zone for the test, put back afterwards.
class Zone : public ::testing::Test {
protected:
    void use(const char* name) { zone.emplace(std::string(name)); }
    void TearDown() override { use("JST-9"); }
    std::optional<host::Zone> zone;
};

TEST_F(Zone, DosStampsRoundTripInLocalTime) {
    use("JST-9");
    const uint32_t stamp = fixture::dos_stamp(1995, 11, 25, 12, 34, 56);
    const int64_t t = lzh::dos_to_calendar(stamp, *zone);
    EXPECT_EQ(t, 817270496);  // 1995-11-25 03:34:56 UTC
    EXPECT_EQ(lzh::calendar_to_dos(t, *zone), stamp);
    // Odd seconds are kept as the even second below.
    EXPECT_EQ(lzh::calendar_to_dos(t + 1, *zone), stamp);
    EXPECT_EQ(lzh::dos_kept_time(t + 1, *zone), t);
}

TEST_F(Zone, SummerTimeIsTheOffsetOfThatDate) {
    struct Case {
        const char* zone;
        int month;
        int64_t utc;
    };
    // 12:00 local on the 15th of the month in 2003.
    const Case cases[] = {
        {"Europe/London", 7, 1058266800},     // BST, UTC+1
        {"Europe/London", 1, 1042632000},     // GMT
        {"America/New_York", 7, 1058284800},  // EDT, UTC-4
        {"America/New_York", 1, 1042650000},  // EST, UTC-5
        {"Europe/Berlin", 7, 1058263200},     // CEST, UTC+2
    };
    for (const Case& c : cases) {
        use(c.zone);
        const uint32_t stamp = fixture::dos_stamp(2003, c.month, 15, 12, 0, 0);
        EXPECT_EQ(lzh::dos_to_calendar(stamp, *zone), c.utc) << c.zone << " " << c.month;
        // And back, as many times as it goes: nothing drifts.
        EXPECT_EQ(lzh::calendar_to_dos(lzh::dos_to_calendar(stamp, *zone), *zone), stamp) << c.zone;
        EXPECT_EQ(lzh::dos_kept_time(lzh::dos_kept_time(c.utc, *zone), *zone), c.utc) << c.zone;
    }
}

TEST_F(Zone, TheClockAgreesWithTheLongWayAcrossTransitions) {
    // Every minute of the days on which the offset changes, in a zone that
    // changes by an hour and in one that changes by half an hour.
    struct Day {
        const char* zone;
        int year, month, day;
    };
    const Day days[] = {{"Europe/London", 2003, 3, 30},
                        {"Europe/London", 2003, 10, 26},
                        {"Australia/Lord_Howe", 2003, 10, 26},
                        {"Australia/Lord_Howe", 2003, 3, 30},
                        {"JST-9", 1995, 11, 25}};
    for (const Day& d : days) {
        use(d.zone);
        lzh::DosClock clock(*zone);
        for (int minute = 0; minute < 24 * 60; ++minute)
            for (int second : {0, 58}) {
                const uint32_t stamp = fixture::dos_stamp(d.year, d.month, d.day, minute / 60,
                                                          minute % 60, second);
                ASSERT_EQ(clock.to_calendar(stamp), lzh::dos_to_calendar(stamp, *zone))
                    << d.zone << " " << minute / 60 << ":" << minute % 60 << ":" << second;
            }
        // Fields out of range take the long way too.
        const uint32_t odd = fixture::dos_stamp(d.year, d.month, d.day, 1, 0, 0) | (61u << 5);
        EXPECT_EQ(clock.to_calendar(odd), lzh::dos_to_calendar(odd, *zone));
    }
}

TEST_F(Zone, YearsAreHeldToTheDosRange) {
    use("UTC0");
    // 1970-01-01 09:30:00 UTC: the year becomes 1980, the rest stays.
    EXPECT_EQ(lzh::calendar_to_dos(34200, *zone), fixture::dos_stamp(1980, 1, 1, 9, 30, 0));
    // 2110-06-01 12:00:00 UTC: the year becomes 2107.
    EXPECT_EQ(lzh::calendar_to_dos(4431067200, *zone), fixture::dos_stamp(2107, 6, 1, 12, 0, 0));
    EXPECT_EQ(lzh::level2_stamp(-5), 0u);
    EXPECT_EQ(lzh::level2_stamp(4431067200), 0xFFFFFFFFu);
    EXPECT_EQ(lzh::level2_stamp(1058266800), 1058266800u);
}

TEST_F(Zone, MonthZeroCarriesIntoTheYearBefore) {
    use("UTC0");
    const uint32_t stamp = fixture::dos_stamp(1995, 1, 1, 0, 0, 0) & ~(0x0Fu << 21);  // month 0
    EXPECT_EQ(lzh::dos_to_calendar(stamp, *zone), 786240000);  // 1994-12-01 00:00:00 UTC
}

}  // namespace
