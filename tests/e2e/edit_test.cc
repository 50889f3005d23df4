// The member header edit pass end to end: -t, -tSTAMP, -c, -C, -S with -e,
// -m and -p, the Mac LZH conversion, the overwrite question, broken headers
// and copies that fail part way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

const int64_t archive_time = e2e::jst(2001, 2, 3, 4, 5, 6);
const std::string ff = "\xFF";

Member member(int level, const std::string& name, const std::string& dir = "") {
    Member m;
    m.level = level;
    m.name = name;
    m.dir_name = dir;
    m.method = level == 1 ? "-lh5-" : "-lh0-";
    m.data = fixture::bytes_of("member data\n");
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, 20, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

/// Members of all three levels, with directory names in levels 1 and 2.
Archive three_levels() {
    return Archive{{member(0, "docs/readme.txt"), member(1, "main.c", "src" + ff),
                    member(2, "x.txt", "lib" + ff)}};
}

/// Every member stamped with time (DOS stamp or seconds by level).
Archive stamped(Archive a, int64_t time, int y, int mo, int d, int h, int mi, int s) {
    for (Member& m : a.members)
        m.stamp = m.level == 2 ? uint32_t(time) : fixture::dos_stamp(y, mo, d, h, mi, s);
    return a;
}

testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                       << ", first difference at byte " << i;
}

std::string line(const std::string& path, const std::string& text) {
    return "stamper: " + path + "\t : " + text + "\n";
}

class Edit : public e2e::WorkDir {
protected:
    Edit() { put_time = archive_time; }
};

// ------------------------------------------------------------ member times

TEST_F(Edit, TouchWritesTheArchiveTimeIntoEveryMemberAndKeepsIt) {
    put("A.LZH", three_levels().bytes());
    e2e::Result r = run({"-t", "-v", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, line("A.LZH", "書庫内ファイルのタイムスタンプを変更しました。"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(stamped(three_levels(), archive_time, 2001, 2, 3, 4, 5, 6).bytes(),
                           get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
}

TEST_F(Edit, TouchWithAStampGivesArchiveAndMembersTheStamp) {
    put("A.LZH", three_levels().bytes());
    e2e::Result r = run({"-t9511251234.57", "A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const int64_t t = e2e::jst(1995, 11, 25, 12, 34, 56);
    EXPECT_TRUE(
        same_bytes(stamped(three_levels(), t, 1995, 11, 25, 12, 34, 56).bytes(), get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), t);
}

// ----------------------------------------------------------- name changes

TEST_F(Edit, NameConversionsRewriteNamesInPlace) {
    struct Case {
        std::vector<std::string> options;
        std::vector<Member> before, after;
        const char* report;
    };
    Member l1_ext = member(1, "a+b.c.d");
    l1_ext.name_in_extended = true;
    Member l1_ext_after = l1_ext;
    l1_ext_after.name = "a_b_c.d";
    const Case cases[] = {
        {{"-c", "1"},
         three_levels().members,
         {member(0, "docs/README.txt"), member(1, "MAIN.c", "SRC" + ff),
          member(2, "X.txt", "LIB" + ff)},
         "ファイル名を書き換えました。"},
        {{"-C", "7"},
         {member(0, "/abs/my file.tar.gz"), member(2, "x;y.z", ff + "etc" + ff), l1_ext},
         {member(0, "/abs/my_file_tar.gz"), member(2, "x_y.z", "_etc" + ff), l1_ext_after},
         "ファイル名を書き換えました。"},
        // The separator scan never splits a double-byte character: 0x83 0x5C
        // is one character, not a separator.
        {{"-c", "3"},
         {member(0,
                 "d\\\x83\x5C"
                 "ab.txt")},
         {member(0,
                 "d\\\x83\x5C"
                 "AB.TXT")},
         "ファイル名を書き換えました。"},
        {{"-C", "4", "-c", "3"},
         {member(2, "a.tar.gz")},
         {member(2, "A_TAR.GZ")},
         "ファイル名を書き換えました。"},
        {{"-c", "2"},
         {member(0, "X.TXT"), member(2, "Makefile")},
         {member(0, "X.TXT"), member(2, "Makefile")},
         "ファイル名は書き換えていません。"},
    };
    for (const Case& c : cases) {
        put("A.LZH", Archive{c.before}.bytes());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-n", "-v", "A.LZH"});
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 0) << c.options[1];
        EXPECT_EQ(r.out, line("A.LZH", c.report)) << c.options[1];
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(same_bytes(Archive{c.after}.bytes(), get("A.LZH"))) << c.options[1];
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    }
}

// ----------------------------------------------- checksums and header CRCs

TEST_F(Edit, StripAloneRepairsChecksumsAndHeaderCrcs) {
    Member big0 = member(0, "A.TXT");
    big0.level0_extension = Bytes(227, 'e');  // header size 255
    Member big2 = member(2, "B.TXT");
    big2.extra.push_back({0x7F, Bytes(400, 'x')});  // a level-2 header over 256 bytes
    std::vector<Member> good = {member(0, "C.TXT"), member(1, "D.TXT", "d" + ff), big0, big2,
                                member(2, "E.TXT")};
    std::vector<Member> bad = good;
    bad[0].bad_checksum = true;
    bad[1].bad_checksum = true;
    bad[1].bad_header_crc = true;
    bad[2].bad_checksum = true;
    bad[3].bad_header_crc = true;
    bad[4].bad_header_crc = true;
    std::vector<fixture::Layout> layout;
    const Bytes good_bytes = Archive{good}.bytes(&layout);
    ASSERT_EQ(layout[2].header_length, 257u);
    ASSERT_GT(layout[3].header_length, 256u);
    put("A.LZH", Archive{bad}.bytes());
    e2e::Result r = run({"-S", "-n", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(good_bytes, get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    // Under the traces each member takes the walk that follows every step:
    // the same repairs.
    put("A.LZH", Archive{bad}.bytes());
    r = run({"-S", "-n", "-vvv", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(good_bytes, get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
}

TEST_F(Edit, RepairsAreReportedWhenTheHeadersAreReadAgain) {
    // More changed headers than the survey keeps: they are worked out again
    // while written back in place, and each repair is still reported.
    std::vector<Member> good, bad;
    std::string expected;
    for (int i = 0; i < 1500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        Member m = member(0, name);
        m.level0_extension = Bytes(200, 'e');
        good.push_back(m);
        m.bad_checksum = true;
        bad.push_back(m);
        expected += line("A.LZH", std::string(name) + " のヘッダのチェックサムを訂正しました。");
    }
    put("A.LZH", Archive{bad}.bytes());
    e2e::Result r = run({"-S", "-v", "-v", "-n", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected + line("A.LZH", "末尾にゴミはありません。"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(Archive{good}.bytes(), get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
}

TEST_F(Edit, TouchOfMoreHeadersApartThanTheSurveyKeepsRangesFor) {
    // Headers far apart, more than the survey keeps the ranges of: the
    // journal has them told again by a second walk, and the headers are
    // worked out again while written back.
    std::vector<Member> members;
    for (int i = 0; i < 16500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        Member m = member(i % 3, name, i % 3 == 0 ? "" : "dir" + ff);
        m.data = Bytes(300, uint8_t(i));
        members.push_back(m);
    }
    put("A.LZH", Archive{members}.bytes());
    e2e::Result r = run({"-t", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(stamped(Archive{members}, archive_time, 2001, 2, 3, 4, 5, 6).bytes(),
                           get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    EXPECT_FALSE(std::filesystem::exists(dir / ".A.LZH.stamper-journal"));
}

// ------------------------------------------------------- trailing garbage

Archive with_garbage(const Bytes& garbage) {
    Archive a = three_levels();
    a.garbage = garbage;
    return a;
}

TEST_F(Edit, TrailingGarbageIsCutReportedOrAbsent) {
    const Bytes garbage(300, 0x1A);
    struct Case {
        std::vector<std::string> options;
        bool has_garbage, cut;
        std::string out;
    };
    const Case cases[] = {
        {{"-S", "-v"}, true, true, line("A.LZH", "末尾のゴミを削除しました。")},
        {{"-S"}, true, true, ""},
        {{"-S", "-e"}, true, false, line("A.LZH", "末尾にゴミがあります。")},
        {{"-S", "-e", "-v", "-v"},
         true,
         false,
         line("A.LZH", "末尾にゴミがあります。") +
             line("A.LZH", "チェックだけで実際にはゴミを削除していません。")},
        {{"-S", "-v"}, false, false, ""},
        {{"-S", "-v", "-v"}, false, false, line("A.LZH", "末尾にゴミはありません。")},
        {{"-S", "-e"}, false, false, line("A.LZH", "末尾にゴミはありません。")},
    };
    for (const Case& c : cases) {
        const Bytes before = with_garbage(c.has_garbage ? garbage : Bytes{}).bytes();
        put("A.LZH", before);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-n", "A.LZH"});
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 0) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(same_bytes(c.cut ? three_levels().bytes() : before, get("A.LZH"))) << c.out;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    }
}

TEST_F(Edit, NoEndMarkAndNothingBehindIsNoGarbage) {
    Archive a = three_levels();
    a.end_mark = false;
    put("A.LZH", a.bytes());
    e2e::Result r = run({"-S", "-n", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(a.bytes(), get("A.LZH")));
}

TEST_F(Edit, BackupAndGarbageFileKeepEverything) {
    const Bytes garbage = fixture::bytes_of("XMODEM filler \x1A\x1A\x1A");
    const Bytes before = with_garbage(garbage).bytes();
    put("A.LZH", before);
    put("A.000", fixture::bytes_of("older garbage"));
    e2e::Result r = run({"-t", "-S", "-m", "-p", "-v", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    // The close after garbage removal only restores the time: no report of
    // the changed member stamps.
    EXPECT_EQ(r.out, line("A.LZH", "末尾のゴミを `A.001' として書き出しました。") +
                         line("A.LZH", "末尾のゴミを削除しました。") +
                         "stamper: 元の書庫 `A.LZH' は `A.BAK' として保存されています。\n");
    EXPECT_EQ(r.err, "");
    Archive touched = stamped(three_levels(), archive_time, 2001, 2, 3, 4, 5, 6);
    EXPECT_TRUE(same_bytes(touched.bytes(), get("A.LZH")));
    // The backup is the archive as it was before the run, with its time.
    EXPECT_TRUE(same_bytes(before, get("A.BAK")));
    EXPECT_EQ(e2e::mtime(dir / "A.BAK"), archive_time);
    EXPECT_EQ(get("A.001"), garbage);
    EXPECT_EQ(get("A.000"), fixture::bytes_of("older garbage"));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
}

TEST_F(Edit, ExistingBackupIsAskedForOrReplacedUnderForce) {
    const Bytes before = with_garbage(Bytes(50, 'g')).bytes();
    for (const char* key : {"n", ""}) {
        put("A.LZH", before);
        put("A.BAK", fixture::bytes_of("old backup"));
        e2e::Result r = run({"-S", "-m", "-n", "A.LZH"}, {.input = key});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("A.BAK というファイルが存在していますが、\n"
                                     "上書きしてもよろしいですか？ [Y / Other] ") +
                             key + "\n" + line("A.LZH", "スキップします。"));
        EXPECT_TRUE(same_bytes(before, get("A.LZH")));
        EXPECT_EQ(get("A.BAK"), fixture::bytes_of("old backup"));
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-S", "-m", "-n"},
          std::vector<std::string>{"-f", "-S", "-m", "-n"}}) {
        put("A.LZH", before);
        put("A.BAK", fixture::bytes_of("old backup"));
        std::vector<std::string> args = options;
        args.push_back("A.LZH");
        e2e::Result r = run(args, {.input = "y"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_bytes(three_levels().bytes(), get("A.LZH")));
        EXPECT_TRUE(same_bytes(before, get("A.BAK")));
    }
}

TEST_F(Edit, ZeroByteThatBeginsALevel2HeaderIsNotTheEndMark) {
    Member m2 = member(2, "C.TXT");
    m2.extra.push_back({0x7F, Bytes(214, 'p')});
    Archive a{{member(0, "A.TXT"), m2, member(0, "B.TXT")}};
    a.garbage = Bytes(20, 0x1A);
    std::vector<fixture::Layout> layout;
    put("A.LZH", a.bytes(&layout));
    ASSERT_EQ(layout[1].header_length, 256u);
    e2e::Result r = run({"-t", "-S", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    Archive expected = stamped(a, archive_time, 2001, 2, 3, 4, 5, 6);
    expected.garbage.clear();
    EXPECT_TRUE(same_bytes(expected.bytes(), get("A.LZH")));
}

// ------------------------------------------------------------------- Mac

Archive mac_archive() {
    Archive a = three_levels();
    a.mac_header = true;
    return a;
}

TEST_F(Edit, MacArchiveIsKeptWholeAndRewrittenWithoutItsHeader) {
    const Bytes before = mac_archive().bytes();
    put("A.LZH", before);
    e2e::Result r = run({"-S", "-n", "-v", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "stamper: Mac LZH `A.LZH' を通常の LZH に変換しました。\n"
              "stamper: Mac LZH `A.LZH' は `A.MAC' として保存されています。\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(before, get("A.MAC")));
    EXPECT_TRUE(same_bytes(three_levels().bytes(), get("A.LZH")));
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
}

TEST_F(Edit, MacArchiveUnderExamOnlyReports) {
    const Bytes before = mac_archive().bytes();
    put("A.LZH", before);
    e2e::Result r = run({"-S", "-e", "-n", "A"});
    EXPECT_EQ(r.status, 0);
    const std::string mac = line("A.LZH", "Mac LZH です。");
    EXPECT_EQ(r.out, mac + mac + mac + line("A.LZH", "末尾にゴミはありません。"));
    r = run({"-S", "-e", "-n", "-v", "-v", "A"});
    EXPECT_EQ(r.out, mac + mac + mac + line("A.LZH", "末尾にゴミはありません。") +
                         line("A", "チェックだけで実際には Mac ヘッダを削除していません。"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(before, get("A.LZH")));
    EXPECT_FALSE(e2e::exists(dir / "A.MAC"));
}

TEST_F(Edit, FaultyHeadersOfAMacArchiveAreReportedAfterTheirOwnMember) {
    Archive a = mac_archive();
    a.members[1].bad_header_crc = true;
    const Bytes before = a.bytes();
    put("A.LZH", before);
    const e2e::Result r = run({"-S", "-e", "-n", "A"});
    EXPECT_EQ(r.status, 0);
    const std::string mac = line("A.LZH", "Mac LZH です。");
    EXPECT_EQ(r.out, mac + mac + line("A.LZH", "src/main.c のヘッダ CRC が正しくありません。") +
                         mac + line("A.LZH", "末尾にゴミはありません。"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(before, get("A.LZH")));
}

TEST_F(Edit, ExistingMacFileIsAskedFor) {
    const Bytes before = mac_archive().bytes();
    struct Case {
        std::vector<std::string> options;
        std::string key;
        bool converted;
    };
    const Case cases[] = {
        {{}, "n", false}, {{}, "", false}, {{}, "\x1B", false},
        {{}, "y", true},  {{}, "Y", true}, {{"-f"}, "", true},
    };
    for (const Case& c : cases) {
        put("A.LZH", before);
        put("A.MAC", fixture::bytes_of("old"));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-S", "-n", "A.LZH"});
        e2e::Result r = run(args, {.input = c.key});
        // The key is echoed after the question; Escape is not.
        const std::string echoed = c.key == "\x1B" ? "" : c.key;
        const std::string question =
            "A.MAC というファイルが存在していますが、\n"
            "上書きしてもよろしいですか？ [Y / Other] " +
            echoed + "\n";
        if (c.converted) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, c.options.empty() ? question : "");
            EXPECT_TRUE(same_bytes(before, get("A.MAC")));
            EXPECT_TRUE(same_bytes(three_levels().bytes(), get("A.LZH")));
        } else {
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.err, question + line("A.LZH", "スキップします。"));
            EXPECT_EQ(get("A.MAC"), fixture::bytes_of("old"));
            EXPECT_TRUE(same_bytes(before, get("A.LZH")));
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    }
}

TEST_F(Edit, ArchiveNamedLikeItsBackupOrKeptFileIsSkipped) {
    // Either copy would replace the archive itself: the archive is left as
    // it was, an ignored path (status 3), with or without --dry-run.
    struct Case {
        std::string name;
        Bytes archive;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string backup = "バックアップ名が書庫と同じなのでスキップします。";
    const std::string kept = "保存先の名前が書庫と同じなのでスキップします。";
    const Case cases[] = {
        {"A.BAK", with_garbage(Bytes(50, 'g')).bytes(), {"-f", "-S", "-m", "-n"}, backup},
        {"A.BAK", with_garbage(Bytes(50, 'g')).bytes(), {"-f", "-S", "-m"}, backup},
        {"A.BAK", with_garbage(Bytes(50, 'g')).bytes(), {"--dry-run", "-f", "-S", "-m"}, backup},
        {"A.MAC", mac_archive().bytes(), {"-f", "-S", "-n"}, kept},
        {"A.MAC", mac_archive().bytes(), {"-f", "-S", "-m"}, kept},
        {"A.MAC", mac_archive().bytes(), {"--dry-run", "-f", "-S", "-m"}, kept},
    };
    for (const Case& c : cases) {
        put(c.name, c.archive);
        std::vector<std::string> args = c.args;
        args.push_back(c.name);
        const e2e::Result r = run(args);
        const std::string what = c.name + " " + c.args[c.args.size() - 2] + c.args.back();
        EXPECT_EQ(r.status, 3) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, line(c.name, c.message)) << what;
        EXPECT_TRUE(same_bytes(c.archive, get(c.name))) << what;
        EXPECT_EQ(e2e::mtime(dir / c.name), archive_time) << what;
        EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{c.name}) << what;
        ASSERT_EQ(e2e::shell("rm -f '" + c.name + "'", dir.path()).status, 0);
    }
}

// ------------------------------------------------------------- bad input

TEST_F(Edit, NotAnArchive) {
    put("A.LZH", Bytes(200, 'x'));
    // A path the user named says why it is passed over, on standard error.
    e2e::Result r = run({"-S", "-v", "-v", "A.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line("A.LZH", "LZH ファイルではないので無視します。"));
    // Fewer than 21 bytes at offset 128 either: still not an archive, and
    // nothing is written.
    put("B.LZH", Bytes(140, 'x'));
    r = run({"-S", "-n", "B.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line("B.LZH", "LZH ファイルではないので無視します。"));
    EXPECT_EQ(get("B.LZH"), Bytes(140, 'x'));
    // Fewer than 21 bytes at all: no member, nothing to do.
    put("C.LZH", Bytes(20, 'x'));
    r = run({"-S", "-n", "-v", "-v", "C.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(Edit, BrokenHeadersStopThePassUnwritten) {
    struct Case {
        const char* what;
        Member m;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, Member m) { cases.push_back({what, std::move(m)}); };
    {
        Member m = member(1, "B.TXT");
        m.extra.push_back({0x7F, {}, 1});
        add("extended size 1", m);
        m.extra[0].size_override = 2;
        add("extended size 2", m);
    }
    {
        Member m = member(1, "B.TXT", "dir" + ff);
        m.packed_size_override = 3;
        add("level 1 extended headers larger than packed size", m);
    }
    {
        Member m = member(1, "B.TXT");
        m.extra.push_back({0x7F, Bytes(4100, 'x')});
        add("level 1 header over the buffer", m);
    }
    {
        Member m = member(2, "B.TXT");
        m.total_size_override = 20;
        add("level 2 shorter than its fixed part", m);
        m.total_size_override = 30;  // the chain runs past the header
        add("level 2 chain past the header", m);
        m.total_size_override = 5000;
        m.extra.push_back({0x7F, Bytes(5000, 'x')});
        add("level 2 over the buffer", m);
    }
    {
        Member m = member(0, "B.TXT");
        m.header_size_override = 10;
        add("level 0 shorter than its fixed part", m);
        m.header_size_override = 22;
        add("level 0 name past the header", m);
    }
    for (const Case& c : cases) {
        Archive a{{member(0, "A.TXT"), c.m, member(0, "C.TXT")}};
        a.garbage = Bytes(10, 'g');
        const Bytes before = a.bytes();
        put("A.LZH", before);
        e2e::Result r = run({"-S", "-c", "1", "-C", "7", "-n", "A.LZH"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, line("A.LZH", "ヘッダが壊れているので処理を中止します。")) << c.what;
        // The first member was converted; nothing else changed.
        Archive expected = a;
        expected.members[0].name = "A.TXT";
        EXPECT_TRUE(same_bytes(expected.bytes(), get("A.LZH"))) << c.what;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time) << c.what;
    }
}

// ------------------------------------------------- copies that fail part way

TEST_F(Edit, FailedCopiesLeaveTheArchiveWhole) {
    Member big = member(0, "BIG.DAT");
    big.data = Bytes(30000, 'd');
    Archive a{{big}};
    a.garbage = Bytes(30000, 'g');
    const Bytes with_garbage = a.bytes();
    {
        put("A.LZH", with_garbage);
        e2e::Result r = run({"-S", "-m", "-n", "A.LZH"}, {.file_size_limit = 20000});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("stamper: fwrite(): A.BAK: ", 0), 0u) << r.err;
        EXPECT_TRUE(same_bytes(with_garbage, get("A.LZH")));
        EXPECT_FALSE(e2e::exists(dir / "A.BAK"));  // no partial backup looks finished
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time);
    }
    {
        Archive small{{member(0, "A.TXT")}};
        small.garbage = Bytes(30000, 'g');
        put("B.LZH", small.bytes());
        e2e::Result r = run({"-S", "-p", "-n", "B.LZH"}, {.file_size_limit = 20000});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("stamper: B.000: ゴミデータファイルの書き出しに失敗しました。\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(same_bytes(small.bytes(), get("B.LZH")));
        EXPECT_FALSE(e2e::exists(dir / "B.000"));  // no cut-short garbage file
    }
    {
        Archive mac = a;
        mac.garbage.clear();
        mac.mac_header = true;
        const Bytes before = mac.bytes();
        put("C.LZH", before);
        e2e::Result r = run({"-S", "-n", "C.LZH"}, {.file_size_limit = 20000});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("stamper: fwrite(): C.LZH: ", 0), 0u) << r.err;
        EXPECT_TRUE(same_bytes(before, get("C.LZH")));
        EXPECT_FALSE(e2e::exists(dir / "C.MAC"));
        EXPECT_EQ(e2e::mtime(dir / "C.LZH"), archive_time);
    }
}

}  // namespace
