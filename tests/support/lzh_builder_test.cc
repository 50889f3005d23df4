// The fixture builder makes archives that real archivers accept, and its
// deliberately broken headers are broken only where asked; the runner runs
// programs in a clean, controlled environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lzh_builder.h"
#include "run.h"

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

namespace {

// Checks the archive builder and the process runner at three depths. The LzhBuilder tests build
// members in memory with text_member, read header fields back at fixed offsets through the
// little-endian readers, and recompute checksums and CRCs over the same bytes. The LzhBuilderPeers
// tests write archives into a scratch directory and let bsdtar or lhasa judge them, skipping when
// the tool is absent. The Runner tests start /bin/sh or the built program through e2e::run and
// look at its status, streams and files.
uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Low half first: the bytes 78 56 34 12 give 0x5678 | 0x1234 << 16 = 0x12345678. The cast comes
// before the shift so that a top byte of 0x80 or more does not reach the sign bit of an int. The
// caller must make sure that at + 3 is inside the vector.
uint32_t le32(const Bytes& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 on would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

Member text_member(int level, const std::string& name, const std::string& text) {
    Member m;
    m.level = level;
    m.name = name;
    m.data = fixture::bytes_of(text);
    // Level 2 stores seconds since 1970, the other levels a packed DOS stamp. DOS time counts in
    // steps of two seconds, so the even 58 is held without loss, as 29.
    m.stamp = level == 2 ? 800000000u : fixture::dos_stamp(1995, 6, 30, 23, 59, 58);
    return m;
}

}  // namespace

TEST(LzhBuilder, CrcChecksumAndStamps) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(fixture::crc16(abc, 3), 0x9738);
    // No input leaves the CRC at its starting value, which is therefore zero.
    EXPECT_EQ(fixture::crc16(abc, 0), 0);
    // 0xFF + 0x02 + 0x01 is 0x102; only the low eight bits stay, so the sum has to wrap to 0x02.
    const uint8_t bytes[] = {0xFF, 0x02, 0x01};
    EXPECT_EQ(fixture::checksum(bytes, 3), 0x02);
    // 1995-06-30 23:59:58: time 23<<11 | 59<<5 | 29, date 15<<9 | 6<<5 | 30.
    EXPECT_EQ(fixture::dos_stamp(1995, 6, 30, 23, 59, 58), 0xBF7DU | (0x1EDEU << 16));
    // Nine in the morning in Japan is midnight UTC, hence the epoch itself.
    EXPECT_EQ(e2e::jst(1970, 1, 1, 9, 0, 0), 0);
    // 9131 days lie between the two New Years: 9131 * 86400 = 788918400, less the nine hours
    // (32400) that Japan is ahead.
    EXPECT_EQ(e2e::jst(1995, 1, 1, 0, 0, 0), 788886000);
}

// The layout of each level, read back by hand from the bytes.
TEST(LzhBuilder, HeaderLayoutByLevel) {
    Member m0 = text_member(0, "A.TXT", "hello\n");
    size_t length = 0;
    Bytes b = fixture::member_bytes(m0, &length);
    // The first byte counts what follows the size and checksum bytes, so the whole header is two
    // bytes longer.
    EXPECT_EQ(length, 2u + b[0]);
    // Byte 21 is the name length. The rest of the count is 20 fixed bytes (offsets 2 to 21), two
    // of CRC and one of OS id: 23.
    EXPECT_EQ(b[0] - b[21], 23);  // CRC and OS id
    EXPECT_EQ(b[1], fixture::checksum(b.data() + 2, b[0]));
    // The name starts at 22 and "A.TXT" takes five bytes, so the data CRC stands at 27.
    EXPECT_EQ(le16(b, 22 + 5), fixture::crc16(m0.data.data(), m0.data.size()));
    EXPECT_EQ(b[20], 0);
    m0.with_data_crc = false;
    b = fixture::member_bytes(m0);
    // Leaving out the data CRC drops the OS id as well, and only the 20 fixed bytes remain beside
    // the name.
    EXPECT_EQ(b[0] - b[21], 20);

    Member m1 = text_member(1, "B.TXT", "level one\n");
    m1.dir_name = "DIR\xFF";
    b = fixture::member_bytes(m1, &length);
    size_t base = 2u + b[0];
    // Two more than at level 0: the base header ends with the size of the first extended header.
    EXPECT_EQ(b[0] - b[21], 25);
    EXPECT_EQ(b[1], fixture::checksum(b.data() + 2, b[0]));
    // Chain: header CRC, then the directory name; packed size counts them.
    EXPECT_EQ(le16(b, base - 2), 5);
    EXPECT_EQ(b[base], 0);
    EXPECT_EQ(le16(b, base + 3), 3 + 4);
    EXPECT_EQ(b[base + 5], 2);
    EXPECT_EQ(length, base + 5 + 7);
    // Here 5 + 7 + 10 = 22: at level 1 a reader has to subtract the extended headers to find the
    // size of the data.
    EXPECT_EQ(le32(b, 7), 5 + 7 + m1.data.size());
    Bytes zeroed(b.begin(), b.begin() + static_cast<long>(length));
    // The header CRC covers the header that contains it, so it is computed with its own two bytes
    // at zero. The same is done at level 2 below.
    zeroed[base + 1] = zeroed[base + 2] = 0;
    EXPECT_EQ(le16(b, base + 1), fixture::crc16(zeroed.data(), zeroed.size()));

    Member m2 = text_member(2, "C.TXT", "level two\n");
    b = fixture::member_bytes(m2, &length);
    // Level 2 has no checksum byte; its first two bytes hold the length of the whole header.
    EXPECT_EQ(le16(b, 0), length);
    // 26 fixed bytes, the CRC header of 5, and the name header of 1 + 5 + 2 = 8, together 39.
    EXPECT_EQ(length, 26u + 5 + 8);
    // Unlike level 1, the packed size counts the data alone.
    EXPECT_EQ(le32(b, 7), m2.data.size());
    EXPECT_EQ(le32(b, 15), 800000000u);
    EXPECT_EQ(le16(b, 24), 5);
    zeroed.assign(b.begin(), b.begin() + static_cast<long>(length));
    zeroed[27] = zeroed[28] = 0;
    EXPECT_EQ(le16(b, 27), fixture::crc16(zeroed.data(), zeroed.size()));
    // The length 8 is given because the literal holds zero bytes: type 1, five letters, and the
    // zero size that ends the chain. The literal is split since "\x01C" would be read as one hex
    // escape.
    EXPECT_EQ(std::string(b.begin() + 31, b.begin() + 39), std::string("\x01"
                                                                       "C.TXT\0\0",
                                                                       8));
}

// What Unix and Amiga archivers add: the level-0 Unix area, the Unix-mode
// and Unix-time extended headers, a comment behind the name's zero byte.
TEST(LzhBuilder, UnixFieldsAndComments) {
    Member m0 = text_member(0, "A.TXT", "x");
    m0.os_id = 'U';
    m0.unix_time = 0x12345678;
    m0.unix_mode = 0120777;
    m0.comment = "note";
    Bytes b = fixture::member_bytes(m0);
    // Name, zero byte and comment share one length: 5 + 1 + 4 = 10. The fields behind them are
    // therefore addressed relative to n.
    const size_t n = b[21];
    EXPECT_EQ(std::string(b.begin() + 22, b.begin() + 22 + long(n)),
              std::string("A.TXT\0note", 10));
    EXPECT_EQ(b[24 + n], 'U');
    EXPECT_EQ(b[25 + n], 0);  // minor version
    EXPECT_EQ(le32(b, 26 + n), 0x12345678u);
    EXPECT_EQ(le16(b, 30 + n), 0120777);
    // The mode ends at 32 + n; two more fields of two bytes each bring the header to 36 + n.
    EXPECT_EQ(b[0] + 2u, 36 + n);  // uid and gid close the area
    EXPECT_EQ(b[1], fixture::checksum(b.data() + 2, b[0]));

    for (int level : {1, 2}) {
        Member m = text_member(level, "B.TXT", "y");
        m.unix_time = 0x01020304;
        m.unix_mode = 0100644;
        m.comment = "c";
        m.header_crc = false;
        size_t length = 0;
        b = fixture::member_bytes(m, &length);
        const std::string header(b.begin(), b.begin() + long(length));
        // The name (at level 2 in its extended header), then 0x50 and 0x54.
        EXPECT_NE(header.find(std::string("B.TXT\0c", 7)), std::string::npos) << level;
        // Size 5 is type, two bytes of mode and the next size. 0100644 is 0x81A4, stored as A4 81.
        EXPECT_NE(header.find(std::string("\x05\x00\x50\xA4\x81", 5)), std::string::npos) << level;
        // Size 7 is type, four bytes of time and the next size. The two zeros at the end show that
        // the time closes the chain.
        EXPECT_NE(header.find(std::string("\x07\x00\x54\x04\x03\x02\x01\x00\x00", 9)),
                  std::string::npos)
            << level;
    }
}

// An override is the only fault: checksum and CRC still match the bytes.
TEST(LzhBuilder, OverridesAndBadFlagsSpoilOnlyWhatIsAsked) {
    Member m = text_member(1, "A.TXT", "data");
    m.header_crc = false;  // it would cover the spoilt checksum byte too
    m.packed_size_override = 1000;
    m.level_override = 3;
    Bytes b = fixture::member_bytes(m);
    EXPECT_EQ(le32(b, 7), 1000u);
    EXPECT_EQ(b[20], 3);
    // The checksum is taken over the overridden fields, so a reader gets past it and meets the odd
    // size or level itself.
    EXPECT_EQ(b[1], fixture::checksum(b.data() + 2, b[0]));
    m.bad_checksum = true;
    Bytes bad = fixture::member_bytes(m);
    EXPECT_NE(bad[1], b[1]);
    // With the one byte put back, equality of the whole vectors proves that the flag touched
    // nothing else. The level 2 half does the same with the two CRC bytes at 27.
    bad[1] = b[1];
    EXPECT_EQ(bad, b);

    Member m2 = text_member(2, "A.TXT", "data");
    m2.total_size_override = 0x1234;
    b = fixture::member_bytes(m2);
    EXPECT_EQ(le16(b, 0), 0x1234);
    m2.bad_header_crc = true;
    bad = fixture::member_bytes(m2);
    EXPECT_NE(le16(bad, 27), le16(b, 27));
    bad[27] = b[27];
    bad[28] = b[28];
    EXPECT_EQ(bad, b);
}

TEST(LzhBuilder, MacHeaderSfxAndLayout) {
    Archive a;
    a.members = {text_member(0, "A.TXT", "one"), text_member(2, "B.TXT", "two")};
    a.garbage.assign(16, 0x1A);
    std::vector<fixture::Layout> plain_layout, mac_layout;
    Bytes plain = a.bytes(&plain_layout);
    ASSERT_EQ(plain_layout.size(), 2u);
    // The data are stored as they are, so the three bytes of "one" separate the first data offset
    // from the next header.
    EXPECT_EQ(plain_layout[1].header_offset, plain_layout[0].data_offset + 3);
    // Behind the second member's three bytes come one end mark and the 16 bytes of filler.
    EXPECT_EQ(plain_layout[1].data_offset + 3 + 1 + 16, plain.size());
    EXPECT_EQ(plain[plain.size() - 17], 0);  // the end mark

    a.mac_header = true;
    Bytes mac = a.bytes(&mac_layout);
    ASSERT_EQ(mac.size(), plain.size() + 128);
    EXPECT_EQ(mac[0], 0);
    // A method id at offset 2 would make the 128 bytes in front look like a member header.
    EXPECT_NE(std::string(mac.begin() + 2, mac.begin() + 5), "-lh");
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), mac.begin() + 128));
    EXPECT_EQ(mac_layout[1].header_offset, plain_layout[1].header_offset + 128);

    Bytes changed = mac;
    // Byte 15 of the second member lies within its header, where the comparison tolerates a
    // change. The flipped data byte further down has to be reported.
    changed[mac_layout[1].header_offset + 15] ^= 1;
    EXPECT_EQ(fixture::outside_headers_diff(mac, changed, mac_layout), "");
    changed[mac_layout[1].data_offset] ^= 1;
    EXPECT_NE(fixture::outside_headers_diff(mac, changed, mac_layout), "");

    a.mac_header = false;
    for (const char* magic : {"MZ", "HU", "\xEB"}) {
        fixture::Sfx sfx;
        sfx.magic = magic;
        Bytes exe = sfx.bytes(a);
        std::string text = fixture::text_of(exe);
        EXPECT_EQ(text.compare(0, sfx.magic.size(), sfx.magic), 0);
        // When nothing is found, npos is larger than any stub size, so this check also covers a
        // missing text.
        EXPECT_LT(text.find("LHa's SFX"), sfx.stub_size);
        // The first "-lh" of the whole file must belong to the first member; one inside the stub
        // would mislead a reader that scans for it.
        EXPECT_EQ(text.find("-lh"), sfx.stub_size + 2);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), exe.begin() + 1024));
    }
}

// The real archivers list the builder's archives and extract the data.
TEST(LzhBuilderPeers, ArchivesOfEveryLevelAreAccepted) {
    bool bsdtar = e2e::have("bsdtar"), lhasa = e2e::have("lhasa");
    // One of the two tools is enough; each case below runs the checks of those present.
    if (!bsdtar && !lhasa) GTEST_SKIP() << "neither bsdtar nor lhasa";
    struct Case {
        const char* label;
        Archive archive;
        std::vector<std::string> names;
    };
    Member sub0 = text_member(0, "DIR\\SUB\\X.TXT", "level 0 in a subdirectory\n");
    Member ext1 = text_member(1, "LONGNAME.TEXT", "level 1, names in extended headers\n");
    ext1.name_in_extended = true;
    // The literals are separate because a B directly behind \xFF would be taken as a further hex
    // digit.
    ext1.dir_name =
        "A\xFF"
        "B\xFF";
    ext1.extra = {{0x3F, fixture::bytes_of("a comment"), -1}};
    ext1.extra_first = true;
    Member plain1 = text_member(1, "P.TXT", "level 1 without a header CRC\n");
    plain1.header_crc = false;
    Member dir2 = text_member(2, "MAIN.C", "int main(void) { return 0; }\n");
    dir2.dir_name =
        "SRC\xFF"
        "LIB\xFF";
    dir2.extra = {{0x3F, fixture::bytes_of("comment"), -1}};
    std::vector<Case> cases = {
        {"level 0", Archive{{text_member(0, "A.TXT", "zero\n")}}, {"A.TXT"}},
        {"level 1", Archive{{text_member(1, "B.TXT", "one\n")}}, {"B.TXT"}},
        {"level 2", Archive{{text_member(2, "C.TXT", "two\n")}}, {"C.TXT"}},
        {"subdirectories and extended headers",
         Archive{{sub0, ext1, plain1, dir2}},
         {"DIR/SUB/X.TXT", "A/B/LONGNAME.TEXT", "P.TXT", "SRC/LIB/MAIN.C"}},
    };
    e2e::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::write_file(dir / "t.lzh", c.archive.bytes());
        std::string expected_list, expected_data;
        for (const std::string& n : c.names) expected_list += n + "\n";
        // bsdtar's xOf writes the members to standard output one after another, so the data are
        // joined in archive order.
        for (const Member& m : c.archive.members) expected_data += fixture::text_of(m.data);
        if (bsdtar) {
            e2e::Result list = e2e::shell("bsdtar tf t.lzh", dir.path());
            EXPECT_EQ(list.status, 0) << list.err;
            EXPECT_EQ(list.out, expected_list);
            e2e::Result data = e2e::shell("bsdtar xOf t.lzh", dir.path());
            EXPECT_EQ(data.status, 0) << data.err;
            EXPECT_EQ(data.out, expected_data);
        }
        if (lhasa) {
            e2e::Result test = e2e::shell("lhasa t t.lzh", dir.path());
            EXPECT_EQ(test.status, 0) << test.err;
            for (const std::string& n : c.names)
                EXPECT_NE(test.out.find(lower(n) + "\t- Tested"), std::string::npos) << test.out;
        }
    }
}

TEST(LzhBuilderPeers, BrokenChecksumAndHeaderCrcAreRejected) {
    if (!e2e::have("bsdtar")) GTEST_SKIP() << "no bsdtar";
    struct Case {
        const char* label;
        int level;
        bool bad_checksum;
        const char* complaint;
    };
    const Case cases[] = {
        {"level 0 checksum", 0, true, "header sum error"},
        {"level 1 checksum", 1, true, "header sum error"},
        {"level 2 header CRC", 2, false, "header CRC error"},
    };
    e2e::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Member m = text_member(c.level, "A.TXT", "data\n");
        m.bad_checksum = c.bad_checksum;
        // Exactly one of the two flags is set in each case, so the complaint can be matched to a
        // single fault.
        m.bad_header_crc = !c.bad_checksum;
        fixture::write_file(dir / "bad.lzh", Archive{{m}}.bytes());
        e2e::Result r = e2e::shell("bsdtar tf bad.lzh", dir.path());
        EXPECT_NE(r.status, 0);
        // The text is compared besides the status, since a failure for some other reason would
        // also give a status other than zero.
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    }
}

TEST(LzhBuilderPeers, SelfExtractingWrapperIsReadByBsdtar) {
    if (!e2e::have("bsdtar")) GTEST_SKIP() << "no bsdtar";
    e2e::TempDir dir;
    fixture::Sfx sfx;
    fixture::write_file(dir / "x.exe", sfx.bytes(Archive{{text_member(0, "IN.TXT", "inside\n")}}));
    e2e::Result r = e2e::shell("bsdtar tf x.exe", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "IN.TXT\n");
}

TEST(Runner, BuiltProgramEndsWithoutInput) {
    // A program that cannot be started gives status 127, which would pass the check below, so its
    // presence is asserted first.
    ASSERT_TRUE(e2e::exists(e2e::binary())) << e2e::binary();
    e2e::TempDir dir;
    e2e::Result r = e2e::run({}, dir);
    EXPECT_GE(r.status, 0) << r.err;  // ended by itself, not killed
}

TEST(Runner, CleanEnvironmentDirectoryAndInput) {
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::make_dir(dir / "sub"));
    e2e::Run settings;
    settings.executable = "/bin/sh";
    settings.program = "trimmer";
    // With -c and no further words, the shell's $0 is argv[0], here "trimmer". The cat returns
    // only once the runner has closed the input behind "typed".
    settings.args = {"-c", "echo \"$0\"; pwd; cat; env | sort"};
    settings.env = {{"STAMPER", "-v"}, {"LANG", "ja_JP.SJIS"}};
    // Takes away a variable that the runner would otherwise set by default.
    settings.unset = {"TZ"};
    settings.cwd = dir / "sub";
    settings.input = "typed\n";
    e2e::Result r = e2e::run(settings, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const char* path = std::getenv("PATH");
    // The variables stand in sorted order, and PATH appears only if the test itself has one.
    std::string expected = "trimmer\n" + dir / "sub" + "\ntyped\nHOME=" + dir.path() +
                           "\nLANG=ja_JP.SJIS\n" +
                           (path ? "PATH=" + std::string(path) + "\n" : "") + "STAMPER=-v\n";
    // The shell itself may export PWD, OLDPWD, SHLVL or _.
    std::string out;
    for (size_t at = 0; at < r.out.size();) {
        // A last line without a newline gives npos, which is cut back to the final character.
        size_t end = std::min(r.out.find('\n', at), r.out.size() - 1);
        std::string line = r.out.substr(at, end - at + 1);
        bool shell_own = false;
        for (const char* name : {"PWD=", "OLDPWD=", "SHLVL=", "_="})
            shell_own = shell_own || line.rfind(name, 0) == 0;
        if (!shell_own) out += line;
        at = end + 1;
    }
    EXPECT_EQ(out, expected);
}

TEST(Runner, LargeOutputsAndFileSizeLimit) {
    e2e::TempDir dir;
    e2e::Run big;
    big.executable = "/bin/sh";
    // Each stream carries more than a pipe commonly holds, and the input is not read until both
    // outputs are written. A runner that served one stream at a time would hang here.
    big.args = {"-c",
                "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; cat >/dev/null; exit 7"};
    big.input = std::string(1000000, 'x');
    e2e::Result r = e2e::run(big, dir);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out.size(), 3000000u);
    EXPECT_EQ(r.err.size(), 2000000u);

    e2e::Run limited;
    limited.executable = "/bin/sh";
    // The limit lets 1000 of the 5000 bytes through; head then fails and the shell exits with 9.
    limited.args = {"-c", "head -c 5000 /dev/zero > f || exit 9"};
    limited.file_size_limit = 1000;
    r = e2e::run(limited, dir);
    EXPECT_EQ(r.status, 9) << r.err;  // a failed write, not a signal
    EXPECT_EQ(fixture::read_file(dir / "f").size(), 1000u);
}

TEST(Runner, TempDirIsRemovedWithReadOnlyContents) {
    // Declared outside the block so that the path can be looked up after the directory's
    // destructor has run.
    std::string kept;
    {
        e2e::TempDir dir;
        kept = dir.path();
        ASSERT_TRUE(e2e::make_dir(dir / "ro"));
        fixture::write_file(dir / "ro/f", fixture::bytes_of("x"));
        e2e::set_mtime(dir / "ro/f", 788886000);
        EXPECT_EQ(e2e::mtime(dir / "ro/f"), 788886000);
        ASSERT_TRUE(e2e::set_mode(dir / "ro/f", 0444));
        // Without write permission on "ro" its file cannot be unlinked by an ordinary user, so the
        // cleanup has to change the mode first.
        ASSERT_TRUE(e2e::set_mode(dir / "ro", 0555));
        EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"ro"});
    }
    EXPECT_FALSE(e2e::exists(kept));
}
