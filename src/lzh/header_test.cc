// The header core: CRC, checksum, method ids, separators, whole-header
// reading with its bounds, and the time conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lzh/header.h"
#include "lzh/timestamp.h"
#include "lzh_builder.h"
#include "run.h"

namespace {

TEST(Crc16, StandardCheckValues) {
    crc16 = 0;
    EXPECT_EQ(crc16_update(reinterpret_cast<const uint8_t*>("abc"), 3), 0x9738);
    crc16 = 0;
    EXPECT_EQ(crc16_update(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xBB3D);
    uint16_t before = crc16;
    EXPECT_EQ(crc16_update(nullptr, 0), before);
}

TEST(HeaderChecksum, SumsTheBaseHeaderAfterTheFirstTwoBytes) {
    uint8_t zero[4] = {0, 0x55, 1, 2};
    EXPECT_EQ(header_checksum(zero), 0);
    uint8_t header[6] = {4, 0, 0x80, 0x80, 0x01, 0x02};
    EXPECT_EQ(header_checksum(header), 0x03);
}

TEST(MethodKind, AcceptsOnlyTheKnownIds) {
    struct Case { const char* id; int kind; bool accepted; };
    const Case cases[] = {
        {"-lh0-", 0, true}, {"-lh1-", 1, true}, {"-lh2-", 2, false}, {"-lh3-", 3, false},
        {"-lh4-", 4, true}, {"-lh5-", 5, true}, {"-lh6-", 6, true}, {"-lh7-", 7, true},
        {"-lhd-", 10, true}, {"-lzs-", 11, false}, {"-lz4-", 12, false}, {"-lz5-", 13, false},
        {"-LH5-", -2, false}, {"-lh8-", -2, false}, {"", -2, false},
    };
    for (const Case& c : cases) {
        char method[6] = {};
        std::strncpy(method, c.id, 5);
        EXPECT_EQ(method_kind(method), c.kind) << c.id;
        EXPECT_EQ(method_accepted(method), c.accepted) << c.id;
    }
}

TEST(ConvertSeparators, SkipsShiftJisSecondBytes) {
    char plain[] = "dir\\sub/x\xFFname";
    EXPECT_EQ(convert_separators(plain, '/'), 10u);
    EXPECT_STREQ(plain, "dir/sub/x/name");
    char kanji[] = "\x95\x5C\\a";  // a character whose second byte is '\'
    EXPECT_EQ(convert_separators(kanji, '/'), 3u);
    EXPECT_STREQ(kanji, "\x95\x5C/a");
    char none[] = "abc\x81";  // a lone lead byte at the end
    EXPECT_EQ(convert_separators(none, '/'), 0u);
}

TEST(CopyName, StopsAtZeroAndTerminates) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    copy_name(out, "ab\0cd", 5);
    EXPECT_EQ(std::string(out, 6), std::string("ab\0\0\0\0", 6));
}

/// Reads the first member header of bytes with the shared reader.
struct Read {
    HeaderRead result;
    MemberInfo info;
    uint8_t buffer[header_buffer_size];
};

Read read_first(const fixture::Bytes& bytes) {
    e2e::TempDir dir;
    std::string path = dir / "a.lzh";
    fixture::write_file(path, bytes);
    host::File file;
    EXPECT_TRUE(file.open(path.c_str(), host::Mode::read));
    Read read{};
    MemberHeader prefix;
    EXPECT_EQ(read_header_prefix(prefix, read.buffer, file), 0);
    read.result = read_member_header(file, read.buffer, read.info);
    return read;
}

TEST(ReadMemberHeader, AllLevelsGiveLengthsNamesAndSkips) {
    for (int level = 0; level <= 2; ++level) {
        fixture::Member m;
        m.level = level;
        m.name = "README.TXT";
        if (level > 0) m.dir_name = "DOCS\xFF";
        fixture::Archive archive{{m}};
        std::vector<fixture::Layout> layout;
        fixture::Bytes bytes = archive.bytes(&layout);
        Read read = read_first(bytes);
        ASSERT_EQ(read.result, HeaderRead::ok) << level;
        EXPECT_EQ(read.info.header_length, layout[0].header_length) << level;
        EXPECT_EQ(read.info.data_skip, int64_t(layout[0].data_length)) << level;
        std::string name(reinterpret_cast<char*>(read.buffer) + read.info.file_name,
                         read.info.file_name_length);
        EXPECT_EQ(name, "README.TXT") << level;
        if (level > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(read.buffer) + read.info.dir_name,
                                  read.info.dir_name_length),
                      "DOCS\xFF");
            EXPECT_NE(read.info.header_crc_at, no_position);
        }
    }
}

TEST(ReadMemberHeader, MalformedSizesAreBrokenNotRead) {
    auto member = [](int level) {
        fixture::Member m;
        m.level = level;
        return m;
    };
    struct Case { const char* what; fixture::Member m; };
    std::vector<Case> cases;
    {
        fixture::Member m = member(0);
        m.header_size_override = 19;  // shorter than the fields up to the name
        cases.push_back({"level 0 size below fixed fields", m});
    }
    {
        fixture::Member m = member(0);
        m.header_size_override = 24;  // 26 header bytes cannot hold 22 + 8
        m.name = "ABCDEFGH";
        cases.push_back({"level 0 name past the header", m});
    }
    {
        fixture::Member m = member(1);
        m.extra.push_back({0x40, {}, 2});  // announced size 2
        cases.push_back({"extended size 2", m});
    }
    {
        fixture::Member m = member(1);
        m.extra.push_back({0x40, fixture::Bytes(5000, 'x')});
        cases.push_back({"level 1 headers over the buffer", m});
    }
    {
        fixture::Member m = member(1);
        m.packed_size_override = 3;  // extended headers alone are larger
        cases.push_back({"level 1 extended headers larger than packed size", m});
    }
    {
        fixture::Member m = member(2);
        m.total_size_override = 25;
        cases.push_back({"level 2 total below fixed fields", m});
    }
    {
        fixture::Member m = member(2);
        m.extra.push_back({0x40, fixture::Bytes(4, 'x'), 200});  // runs past the header
        cases.push_back({"level 2 chain past the header", m});
    }
    {
        fixture::Member m = member(2);
        m.name = std::string(300, 'n');
        cases.push_back({"name over 255 bytes", m});
    }
    for (const Case& c : cases) {
        fixture::Archive archive{{c.m}};
        fixture::Bytes bytes = archive.bytes();
        Read read = read_first(bytes);
        EXPECT_EQ(read.result, HeaderRead::broken) << c.what;
    }
}

TEST(ReadMemberHeader, ShortReadsByLevel) {
    for (int level = 0; level <= 2; ++level) {
        fixture::Member m;
        m.level = level;
        fixture::Archive archive{{m}};
        std::vector<fixture::Layout> layout;
        fixture::Bytes bytes = archive.bytes(&layout);
        // Level 1 is cut inside its extended headers, the others in the header.
        size_t cut = level == 1 ? layout[0].header_length - 2 : 24;
        bytes.resize(cut);
        Read read = read_first(bytes);
        HeaderRead expected = level == 0   ? HeaderRead::short_base
                              : level == 1 ? HeaderRead::short_extended
                                           : HeaderRead::short_level2;
        EXPECT_EQ(read.result, expected) << level;
    }
}

class TimeConversion : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "JST-9", 1);
        host::init_time_zone();
    }
};

TEST_F(TimeConversion, DosStampsRoundTripInLocalTime) {
    uint32_t stamp = fixture::dos_stamp(1995, 11, 25, 12, 34, 56);
    int64_t t = dos_to_calendar(stamp);
    EXPECT_EQ(t, e2e::jst(1995, 11, 25, 12, 34, 56));
    EXPECT_EQ(calendar_to_dos(t), stamp);
    // Odd seconds are kept as the even second below.
    EXPECT_EQ(calendar_to_dos(t + 1), stamp);
    // 2107 is the last DOS year.
    uint32_t late = fixture::dos_stamp(2107, 12, 31, 23, 59, 58);
    EXPECT_EQ(calendar_to_dos(dos_to_calendar(late)), late);
}

TEST_F(TimeConversion, YearsBefore1980AreKeptAs1980) {
    uint32_t stamp = calendar_to_dos(0);  // 1970-01-01 09:00 JST
    EXPECT_EQ(stamp >> 25, 0u);
    EXPECT_EQ(stamp, fixture::dos_stamp(1980, 1, 1, 9, 0, 0));
}

TEST_F(TimeConversion, MonthZeroCarriesIntoTheYearBefore) {
    uint32_t stamp = fixture::dos_stamp(1995, 1, 1, 0, 0, 0) & ~(0x0Fu << 21);  // month 0
    EXPECT_EQ(dos_to_calendar(stamp), e2e::jst(1994, 12, 1, 0, 0, 0));
}

}  // namespace
