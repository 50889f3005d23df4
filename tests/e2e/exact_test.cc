// What real archivers write, end to end: long level-2 names, Unix links,
// comments behind a name's zero byte, Unix times, every method of the LZH
// family; a second run changes nothing, every change is reported, and a
// self-extracting conversion that makes no archive leaves nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// Both times are written in JST, and the DOS stamps below repeat the same clock fields, so the two
// forms agree only in a run whose local time is JST. Their seconds are even, 6 and 0, because a
// DOS stamp counts in steps of two seconds and would lose an odd one.
const int64_t archive_time = e2e::jst(2001, 2, 3, 4, 5, 6);
const int64_t member_time = e2e::jst(1995, 11, 20, 10, 0, 0);
// The byte that ends each directory component in a level-1 or level-2 directory name. It is a
// std::string so that it can be joined with + on either side.
const std::string ff = "\xFF";

// The stamp field differs by level: level 2 holds Unix seconds, levels 0 and 1 a packed DOS date
// and time. Both branches give the same moment, so tests can expect member_time whatever the
// level.
Member member(int level, const std::string& name, const std::string& dir = "") {
    Member m;
    m.level = level;
    m.name = name;
    m.dir_name = dir;
    m.method = "-lh5-";
    m.data = fixture::bytes_of("member data\n");
    m.stamp = level == 2 ? uint32_t(member_time) : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

// Makes the member a symbolic link through its mode: octal 0120000 is the link type, 0777 the
// permissions. The caller writes link and target into the name or directory with a bar between
// them. At level 0 the Unix mode needs the OS id 'U' as well.
Member link(int level, const std::string& name, const std::string& dir = "") {
    Member m = member(level, name, dir);
    m.unix_mode = 0120777;
    if (level == 0) m.os_id = 'U';
    return m;
}

// Adds the prefix and the final newline only. An expected text of two reports must therefore carry
// the newline and the second prefix itself, as some in ASecondRunChangesNothing do.
std::string line(const std::string& path, const std::string& text) {
    return "stamper: " + path + "\t : " + text + "\n";
}

// Reports an offset instead of dumping two binary archives. When one side is a prefix of the
// other, the offset is the shorter size: sizes 120 and 100 with equal beginnings give byte 100.
testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                       << ", first difference at byte " << i;
}

class Exact : public ::testing::Test {
protected:
    e2e::TempDir dir;
    // The time is set after the write, since writing would move it to the present. Calling it
    // again with the same name resets both bytes and time between runs.
    std::string put(const std::string& name, const Bytes& bytes, int64_t time = archive_time) {
        std::string path = dir / name;
        fixture::write_file(path, bytes);
        e2e::set_mtime(path, time);
        return path;
    }
    Bytes get(const std::string& name) { return fixture::read_file(dir / name); }
    e2e::Result run(std::vector<std::string> args) {
        e2e::Run r;
        r.args = std::move(args);
        return e2e::run(r, dir);
    }
};

// The directory of 301 bytes and the name of 280 are both beyond what a one-byte length can hold.
// The short level-0 member beside them shows that each operation still does its work on the rest
// of the archive.
TEST_F(Exact, LongLevelTwoNamesAreTakenByEveryOperation) {
    const std::string long_dir = std::string(300, 'd') + ff;
    const std::string long_name(280, 'f');
    const Member long_member = member(2, long_name, long_dir);
    const Archive a{{long_member, member(0, "a.txt")}};

    put("A.LZH", a.bytes());
    e2e::Result r = run({"A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), member_time);

    // The conversions leave the long names as they are and convert the rest.
    put("A.LZH", a.bytes());
    // Only the first letter of the short name is raised, a.txt to A.txt.
    r = run({"-c", "1", "-n", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_bytes(Archive{{long_member, member(0, "A.txt")}}.bytes(), get("A.LZH")));

    put("A.LZH", a.bytes());
    r = run({"-t", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    // With -t the members take the archive's own time, which put() set to archive_time. The
    // level-2 member gets it as Unix seconds, the level-0 one as a DOS stamp.
    Archive touched = a;
    touched.members[0].stamp = uint32_t(archive_time);
    touched.members[1].stamp = fixture::dos_stamp(2001, 2, 3, 4, 5, 6);
    EXPECT_TRUE(same_bytes(touched.bytes(), get("A.LZH")));

    Archive garbage = a;
    garbage.garbage = Bytes(50, 0x1A);
    put("A.LZH", garbage.bytes());
    r = run({"-S", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_bytes(a.bytes(), get("A.LZH")));

    put("A.LZH", a.bytes());
    r = run({"-a", "a.txt", "-b", "b.txt", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_bytes(Archive{{long_member, member(0, "b.txt")}}.bytes(), get("A.LZH")));
}

// Everything behind the bar is a path on the system that made the link, so rewriting it would
// leave the link pointing elsewhere. The bar may stand in the name or in the directory, and the
// conversion has to stop there in both.
TEST_F(Exact, ConversionsChangeALinksNameAndNeverItsTarget) {
    struct Case {
        const char* what;
        Member before, after;
    };
    // In the third case the link is symlink and its target path/to/target, so the name field
    // belongs wholly to the target and stays in lower case. In the last case the mode marks no
    // link, so the bar is an ordinary character and turns into an underscore.
    const Case cases[] = {
        {"level 0", link(0, "dir/my link.so|../lib/my target.so"),
         link(0, "dir/MY_LINK.SO|../lib/my target.so")},
        {"level 1, the bar in the name", link(1, "my link|to target", "sub dir" + ff),
         link(1, "MY_LINK|to target", "SUB_DIR" + ff)},
        {"level 2, the bar in the directory", link(2, "target", "symlink|path" + ff + "to" + ff),
         link(2, "target", "SYMLINK|path" + ff + "to" + ff)},
        {"level 2, a directory in front", link(2, "t", "a b" + ff + "l|p" + ff),
         link(2, "t", "A_B" + ff + "L|p" + ff)},
        {"not a link", member(2, "a|b"), member(2, "A_B")},
    };
    for (const Case& c : cases) {
        put("A.LZH", Archive{{c.before}}.bytes());
        e2e::Result r = run({"-C", "2", "-c", "3", "-n", "-v", "A.LZH"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, line("A.LZH", "ファイル名を書き換えました。")) << c.what;
        EXPECT_TRUE(same_bytes(Archive{{c.after}}.bytes(), get("A.LZH"))) << c.what;
    }
}

TEST_F(Exact, CommentsBehindTheNameStay) {
    for (int level = 0; level <= 2; ++level) {
        // Level 0 has no separate directory field, so the directory is left empty there.
        Member m = member(level, "metadata.txt", level > 0 ? "docs" + ff : "");
        m.comment = "This is a comment on the file.";
        Member after = m;
        after.name = "METADATA.TXT";
        after.dir_name = level > 0 ? "DOCS" + ff : "";
        put("A.LZH", Archive{{m}}.bytes());
        e2e::Result r = run({"-c", "3", "-n", "A.LZH"});
        EXPECT_EQ(r.status, 0) << level;
        EXPECT_TRUE(same_bytes(Archive{{after}}.bytes(), get("A.LZH"))) << level;

        // The rename keeps the comment of the members it renames and of
        // those it does not.
        Member other = m;
        other.name = "other.txt";
        put("A.LZH", Archive{{m, other}}.bytes());
        // The old name is given in capitals while the member is metadata.txt, so the match must
        // ignore case. The new name goes in as typed, and the directory docs stays.
        r = run({"-f", "-a", "METADATA.TXT", "-b", "new.txt", "A.LZH"});
        EXPECT_EQ(r.status, 0) << level;
        Member renamed = m;
        renamed.name = "new.txt";
        EXPECT_TRUE(same_bytes(Archive{{renamed, other}}.bytes(), get("A.LZH"))) << level;
    }
}

// The two times of a member are set years apart so that the result shows which one was read: 1995
// would mean the DOS stamp, 1999 the Unix time. B.TXT has only a 1995 stamp and so cannot hide the
// answer.
TEST_F(Exact, TouchWritesEveryTimeFieldAndTheUpdateReadsTheUnixTime) {
    // The DOS stamp says 1995-11-20 10:00 (local); the Unix time, which
    // readers show, 1999-09-09 09:09:09.
    const int64_t unix_time = e2e::jst(1999, 9, 9, 9, 9, 9);
    struct Case {
        const char* what;
        Member m;
    };
    std::vector<Case> cases;
    for (int level = 0; level <= 2; ++level) {
        Member m = member(level, "A.TXT");
        m.unix_time = unix_time;
        if (level == 0) m.os_id = 'U';
        cases.push_back({level == 0   ? "level 0 Unix area"
                         : level == 1 ? "level 1 0x54"
                                      : "level 2 0x54",
                         m});
    }
    for (const Case& c : cases) {
        put("A.LZH", Archive{{c.m, member(0, "B.TXT")}}.bytes());
        e2e::Result r = run({"A.LZH"});
        // The Unix time ends in second 9, so the archive gets 09:09:08.
        EXPECT_EQ(r.status, 0) << c.what;
        // Kept to the even second below.
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), unix_time - 1) << c.what;

        put("A.LZH", Archive{{c.m, member(0, "B.TXT")}}.bytes());
        r = run({"-t", "-v", "A.LZH"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, line("A.LZH", "書庫内ファイルのタイムスタンプを変更しました。")) << c.what;
        // Both fields must move together: a stale Unix time would still be shown by readers and
        // would be picked up again by the next update.
        Member after = c.m;
        after.stamp = c.m.level == 2 ? uint32_t(archive_time)
                                     : fixture::dos_stamp(2001, 2, 3, 4, 5, 6);
        after.unix_time = archive_time;
        Member b = member(0, "B.TXT");
        b.stamp = fixture::dos_stamp(2001, 2, 3, 4, 5, 6);
        EXPECT_TRUE(same_bytes(Archive{{after, b}}.bytes(), get("A.LZH"))) << c.what;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time) << c.what;
    }
}

// Sixteen methods at two levels make 32 runs. The data is plain filler, not a real stream of the
// method, so a run passes only if the headers alone are enough. The archive starts at 2001 and
// must end at 1995, which proves that it was recognised.
TEST_F(Exact, EveryMethodOfTheFamilyIsAnArchive) {
    for (const char* method :
         {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-", "-lhd-",
          "-lzs-", "-lz4-", "-lz5-", "-pm0-", "-pm1-", "-pm2-"}) {
        for (int level : {0, 2}) {
            Member m = member(level, "A.TXT");
            m.method = method;
            m.data = Bytes(200, 'd');
            put("A.LZH", Archive{{m}}.bytes());
            e2e::Result r = run({"-v", "A.LZH"});
            EXPECT_EQ(r.status, 0) << method << level;
            EXPECT_EQ(r.out, line("A.LZH", "タイムスタンプを変更しました。")) << method << level;
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), member_time) << method << level;
        }
    }
    // LArc and PMarc archives are named .lzs and .pma.
    Member larc = member(0, "A.TXT");
    larc.method = "-lzs-";
    Member pmarc = member(0, "A.TXT");
    pmarc.method = "-pm2-";
    put("X.lzs", Archive{{larc}}.bytes());
    put("Y.PMA", Archive{{pmarc}}.bytes());
    e2e::Result r = run({"X.lzs", "Y.PMA"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(e2e::mtime(dir / "X.lzs"), member_time);
    EXPECT_EQ(e2e::mtime(dir / "Y.PMA"), member_time);
}

TEST_F(Exact, ASecondRunChangesNothing) {
    // A level-2 member with odd seconds: the archive keeps the even second
    // below, and then has the time it should have.
    Member odd = member(2, "ODD.TXT");
    // The stamp is 10:00:07, so the archive gets 10:00:06. If the second run compared with the
    // unrounded time, it would find a difference forever.
    odd.stamp = uint32_t(member_time + 7);
    Member link0 = link(0, "dir/my link|target");
    Member comment = member(1, "a b.txt");
    comment.comment = "comment";
    const Archive a{{member(0, "docs/x y.txt"), odd, link0, comment}};
    // With -n the time update is left out, so that case reports one line where the same options
    // without it report two. An empty text means that the second run prints nothing.
    const struct {
        std::vector<std::string> options;
        const char* second_report;  ///< at -vv
    } cases[] = {
        {{}, "タイムスタンプの変更は不必要です。"},
        {{"-t"}, ""},
        {{"-C", "7", "-c", "3", "-n"}, "ファイル名は書き換えていません。"},
        {{"-C", "7", "-c", "3"},
         "ファイル名は書き換えていません。\nstamper: A.LZH\t : タイムスタンプの変更は不必要です。"},
        {{"-S"}, "末尾にゴミはありません。\nstamper: A.LZH\t : タイムスタンプの変更は不必要です。"},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.empty() ? "default" : c.options[0];
        Archive garbage = a;
        garbage.garbage = Bytes(20, 0x1A);
        // The time is 10:16:41, away from every member, so the first run has something to change.
        // Its odd second also matters to -t: a DOS stamp can hold only 10:16:40, and the second
        // run must not take that for a change.
        put("A.LZH", garbage.bytes(), member_time + 1001);
        std::vector<std::string> args = c.options;
        args.push_back("A.LZH");
        e2e::Result first = run(args);
        EXPECT_EQ(first.status, 0) << what << first.err;
        const Bytes once = get("A.LZH");
        const int64_t time_once = e2e::mtime(dir / "A.LZH");
        // Put in front so that it cannot come between an option and its value, or behind the file
        // name.
        args.insert(args.begin(), "-vv");
        e2e::Result second = run(args);
        EXPECT_EQ(second.status, 0) << what;
        EXPECT_EQ(second.out, c.second_report[0] ? line("A.LZH", c.second_report) : "") << what;
        EXPECT_EQ(get("A.LZH"), once) << what;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), time_once) << what;
    }
}

TEST_F(Exact, ChangedHeadersAreReportedWhateverTheArchivesTimeDoes) {
    // A fresh copy: the archive's time is now, and the write keeps it so
    // (or moves it on a second); the change is reported either way.
    const int64_t now = int64_t(std::time(nullptr));
    // The members date from 1995, so -t has a real change to make even though the archive's own
    // time need not move. A report that depended on that time alone would stay silent here.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-t"}, std::vector<std::string>{"-c", "1"}}) {
        put("A.LZH", Archive{{member(0, "a.txt"), member(2, "b.txt")}}.bytes(), now);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-v", "-n", "A.LZH"});
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, line("A.LZH", options[0] == "-t"
                                           ? "書庫内ファイルのタイムスタンプを変更しました。"
                                           : "ファイル名を書き換えました。"))
            << options[0];
    }
}

TEST_F(Exact, AConversionThatMakesNoArchiveLeavesNothing) {
    // An Amiga program with "-lh" in its code but no member header behind.
    Bytes program(600, 0x4E);
    const std::string code = "xx-lhz- code of the extraction program";
    std::copy(code.begin(), code.end(), program.begin() + 300);
    // A header has its method at offset 2 and its level at offset 20. Taking the header to begin
    // at 300, this zero lands in the text of the code and makes the level look valid, so the level
    // byte alone cannot rule the place out.
    program[300 + 2 + 18] = 0;  // a level byte of 0
    // A header that is accepted but broken.
    Bytes broken(600, 0x4E);
    // The length 7 is needed because the second byte is zero and would end the string after one
    // character. The size byte of 5 is too small for a header that reaches its level byte at
    // offset 20.
    const std::string header("\x05\x00-lh5-", 7);
    std::copy(header.begin(), header.end(), broken.begin() + 200);
    broken[200 + 20] = 0;
    for (const Bytes& input : {program, broken}) {
        put("SFX.RUN", input);
        e2e::Result r = run({"-f", "-i", "-s", "SFX.RUN"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  line("SFX.RUN", "展開プログラムの後ろに LZH 書庫がないので変換しません。"));
        // The exact listing catches a half-made SFX.LZH as well as a leftover temporary file, and
        // the next check shows that the input itself was not touched.
        EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"SFX.RUN"});
        EXPECT_EQ(get("SFX.RUN"), input);
    }
}

}  // namespace
