// --dry-run end to end: every operation lists the changes it would make,
// one line each, writes nothing (no byte, no time, no file), and ends with
// status 4 when a change would be made, 0 when none.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

Member member(int level, const char* name, int day) {
    Member m;
    m.level = level;
    m.name = name;
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, day, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, day, 10, 0, 0);
    return m;
}

/// Members of levels 0, 1 and 2 stamped on the 20th, 25th and 22nd.
Archive three_levels() {
    return Archive{
        {member(0, "README.TXT", 20), member(1, "my file.txt", 25), member(2, "main.c", 22)}};
}

/// The archive's time before every run: 2001-09-09 10:46:40 in Japan.
constexpr int64_t old_time = 1000000000;

class DryRun : public ::testing::Test {
protected:
    e2e::TempDir dir;
    void put(const std::string& name, const Bytes& bytes) {
        fixture::write_file(dir / name, bytes);
        e2e::set_mtime(dir / name, old_time);
    }
    /// Every file of the directory: its bytes and time.
    std::map<std::string, std::pair<Bytes, int64_t>> snapshot() const {
        std::map<std::string, std::pair<Bytes, int64_t>> files;
        for (const std::string& name : e2e::list_dir(dir.path()))
            files[name] = {fixture::read_file(dir / name), e2e::mtime(dir / name)};
        return files;
    }
    e2e::Result run(std::vector<std::string> args, const char* lang = "C") {
        e2e::Run settings;
        settings.args = std::move(args);
        settings.env["LANG"] = lang;
        return e2e::run(settings, dir);
    }
};

TEST_F(DryRun, EveryOperationListsItsChangesAndWritesNothing) {
    Archive garbage = three_levels();
    garbage.garbage = Bytes(100, 0x1A);
    const size_t plain_size = three_levels().bytes().size();
    Archive mac = three_levels();
    mac.mac_header = true;
    Archive names{{member(0, "Big File+1.txt", 20)}};
    const std::string time_line =
        "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1995-11-25 10:00:00\n";
    struct Case {
        std::vector<std::string> args;
        Bytes archive;
        std::string out;
    };
    const Case cases[] = {
        {{"A.LZH"}, three_levels().bytes(), time_line},
        {{"-r", "A"},
         three_levels().bytes(),
         "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1995-11-20 10:00:00\n"},
        {{"-t", "A.LZH"},
         three_levels().bytes(),
         "stamper: A.LZH\t : README.TXT: member time stamp: 1995-11-20 10:00:00 -> 2001-09-09 10:46:40\n"
         "stamper: A.LZH\t : my file.txt: member time stamp: 1995-11-25 10:00:00 -> 2001-09-09 10:46:40\n"
         "stamper: A.LZH\t : main.c: member time stamp: 1995-11-22 10:00:00 -> 2001-09-09 10:46:40\n"},
        // The stamp's time is the one the members would get.
        {{"-t9601020304", "A.LZH"},
         three_levels().bytes(),
         "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1996-01-02 03:04:00\n"
         "stamper: A.LZH\t : README.TXT: member time stamp: 1995-11-20 10:00:00 -> 1996-01-02 03:04:00\n"
         "stamper: A.LZH\t : my file.txt: member time stamp: 1995-11-25 10:00:00 -> 1996-01-02 03:04:00\n"
         "stamper: A.LZH\t : main.c: member time stamp: 1995-11-22 10:00:00 -> 1996-01-02 03:04:00\n"},
        {{"-S", "-m", "-p", "A.LZH"},
         garbage.bytes(),
         "stamper: A.LZH\t : backup: - -> A.BAK\n"
         "stamper: A.LZH\t : garbage file: - -> A.000\n"
         "stamper: A.LZH\t : size: " +
             std::to_string(plain_size + 100) + " -> " + std::to_string(plain_size) + "\n" +
             time_line},
        {{"-S", "A.LZH"},
         mac.bytes(),
         "stamper: A.LZH\t : size: " + std::to_string(plain_size + 128) + " -> " +
             std::to_string(plain_size) +
             "\n"
             "stamper: A.LZH\t : Mac LZH kept as: - -> A.MAC\n" +
             time_line},
        {{"-c", "11", "-C", "2", "-n", "A.LZH"},
         names.bytes(),
         "stamper: A.LZH\t : Big File+1.txt: member name: Big File+1.txt -> big_file_1.txt\n"},
        {{"-a", "MAIN.C", "-b", "NEW.C", "A.LZH"},
         three_levels().bytes(),
         "stamper: A.LZH\t : main.c: member name: main.c -> NEW.C\n"
         "stamper: A.LZH\t : backup: - -> A.BAK\n"},
        {{"-s", "A.EXE"},
         fixture::Sfx{}.bytes(three_levels()),
         "stamper: A.EXE\t : plain archive: - -> A.LZH\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : e2e::list_dir(dir.path()))
            ASSERT_EQ(e2e::shell("rm -f '" + name + "'", dir.path()).status, 0);
        put(c.args.back().find('.') == std::string::npos ? c.args.back() + ".LZH" : c.args.back(),
            c.archive);
        const auto before = snapshot();
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--dry-run");
        const e2e::Result r = run(args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(r.status, 4) << c.args[0];
        EXPECT_EQ(snapshot(), before) << c.args[0];
    }
}

TEST_F(DryRun, NothingToChangeIsStatusZero) {
    // A newest member of an odd second (a level-2 stamp, a Unix time of
    // type 0x54) gives the archive the even second below: a dry run after
    // the real one finds nothing to change, as a second real run does.
    Member level2 = member(2, "ODD.TXT", 20);
    level2.stamp = uint32_t(e2e::jst(2011, 3, 13, 16, 6, 43));
    Member unix_time = member(1, "ODD.TXT", 20);
    unix_time.unix_time = e2e::jst(2011, 3, 13, 16, 6, 43);
    const Archive archives[] = {three_levels(), Archive{{level2}}, Archive{{unix_time}}};
    for (const Archive& archive : archives) {
        put("A.LZH", archive.bytes());
        ASSERT_EQ(run({"A.LZH"}).status, 0);
        const auto before = snapshot();
        e2e::Result r = run({"--dry-run", "A.LZH"});
        EXPECT_EQ(r.out, "") << archive.members[0].level;
        EXPECT_EQ(r.status, 0) << archive.members[0].level;
        r = run({"--dry-run", "-vv", "-S", "A.LZH"});
        EXPECT_EQ(r.out,
                  "stamper: A.LZH\t : No garbage at the end.\n"
                  "stamper: A.LZH\t : Time stamp needs no change.\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(DryRun, ChecksOnlyReportAndTheTimesTheyWouldSetAreChanges) {
    // -S -e sets the archive's time after its checks, -e -tSTAMP the stamp:
    // under --dry-run both are listed and nothing is set.
    Archive garbage = three_levels();
    garbage.garbage = Bytes(10, 0x1A);
    put("A.LZH", garbage.bytes());
    const auto before = snapshot();
    e2e::Result r = run({"--dry-run", "-S", "-e", "A.LZH"});
    EXPECT_EQ(r.out,
              "stamper: A.LZH\t : There is garbage at the end.\n"
              "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1995-11-25 10:00:00\n");
    EXPECT_EQ(r.status, 4);
    r = run({"--dry-run", "-e", "-t9601020304", "A.LZH"});
    EXPECT_EQ(r.out, "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1996-01-02 03:04:00\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DryRun, WrongChecksumsAndEscapedNames) {
    Member bad = member(0, "a\tb\x1B[2J.txt", 20);
    bad.bad_checksum = true;
    Member crc = member(2, "line\nfeed.c", 25);
    crc.bad_header_crc = true;
    put("A.LZH", Archive{{bad, crc}}.bytes());
    const auto before = snapshot();
    const e2e::Result r = run({"--dry-run", "-S", "-n", "A.LZH"});
    const std::string out = r.out;
    EXPECT_NE(out.find("stamper: A.LZH\t : a\\tb\\033[2J.txt: header checksum: 0x"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("stamper: A.LZH\t : line\\nfeed.c: header CRC: 0x"), std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DryRun, StatusesCombine) {
    put("A.LZH", three_levels().bytes());
    put("TEXT.LZH", fixture::bytes_of(std::string(100, 't')));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--dry-run", "A.LZH", "TEXT.LZH"}, 4},  // a change outweighs a skip
        {{"--dry-run", "TEXT.LZH"}, 3},
        {{"--dry-run", "A.LZH", "MISSING.LZH"}, 1},  // a failure outweighs a change
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args.back();
}

TEST_F(DryRun, AJournalOfAStoppedRunIsListedAndKept) {
    put("A.LZH", three_levels().bytes());
    put(".A.LZH.stamper-journal", fixture::bytes_of("not a whole journal"));
    const auto before = snapshot();
    const e2e::Result r = run({"--dry-run", "A.LZH"});
    EXPECT_EQ(r.out,
              "stamper: A.LZH\t : journal of a stopped run: .A.LZH.stamper-journal -> -\n"
              "stamper: A.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1995-11-25 10:00:00\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DryRun, JapaneseListing) {
    put("A.LZH", three_levels().bytes());
    const e2e::Result r = run({"--dry-run", "A.LZH"}, "ja_JP.UTF-8");
    EXPECT_EQ(r.out,
              "stamper: A.LZH\t : タイムスタンプ: 2001-09-09 10:46:40 -> 1995-11-25 10:00:00\n");
    EXPECT_EQ(r.status, 4);
}

}  // namespace
