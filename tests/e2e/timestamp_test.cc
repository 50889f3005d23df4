// The default operation end to end: the archive file gets its newest (or
// oldest) member time, with every report, name resolution, dispatch of
// directories and devices, and the exit status.
#include <gtest/gtest.h>

#include <string>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Member;

constexpr const char* not_found = "ファイルまたはディレクトリが見つかりません";

Member member(int level, int day, int hour = 10, const char* name = "A.TXT") {
    Member m;
    m.level = level;
    m.name = name;
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, day, hour, 0, 0))
                         : fixture::dos_stamp(1995, 11, day, hour, 0, 0);
    return m;
}

/// Three members of levels 0, 1 and 2 stamped on the 20th, 25th and 22nd.
Archive three_levels() { return Archive{{member(0, 20), member(1, 25), member(2, 22)}}; }

class TimeUpdate : public e2e::WorkDir {};

TEST_F(TimeUpdate, NewestOrOldestMemberOverAllLevels) {
    struct Case {
        std::vector<std::string> options;
        int day;
    };
    const Case cases[] = {{{}, 25}, {{"-r"}, 20}, {{"--reverse"}, 20}};
    for (const Case& c : cases) {
        std::string path = put("A.LZH", three_levels().bytes());
        std::vector<std::string> args = c.options;
        args.push_back("A.LZH");
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, c.day, 10, 0, 0)) << c.day;
    }
}

TEST_F(TimeUpdate, ReportsChangeAndNoChangeAboveVerbosityOne) {
    std::string path = put("A.LZH", three_levels().bytes());
    e2e::Result r = run({"-v", "A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "stamper: A.LZH\t : タイムスタンプを変更しました。\n");
    r = run({"-v", "A"});
    EXPECT_EQ(r.out, "stamper: A.LZH\t : タイムスタンプの変更は不必要です。\n");
    r = run({"A"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 25, 10, 0, 0));
}

TEST_F(TimeUpdate, VerboseListingAtVerbosityFour) {
    put("A.LZH", three_levels().bytes());
    e2e::Result r = run({"-vvv", "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "stamper: 環境変数 STAMPER はセットされていません。\n"
              "stamper: A.LZH\t : fopen() しました。\n"
              "\nA.LZH:\n  タイムスタンプ           最新\n"
              "95/11/20 10:00:00 =< 95/11/20 10:00:00\n"
              "95/11/25 10:00:00  > 95/11/20 10:00:00\n"
              "95/11/22 10:00:00 =< 95/11/25 10:00:00\n"
              "stamper: A.LZH\t : fclose() しました。\n"
              "stamper: A.LZH\t : タイムスタンプを変更しました。\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TimeUpdate, DirectoryMembersLeftOutWithD) {
    Member dir_member = member(1, 28);
    dir_member.method = "-lhd-";
    dir_member.name = "";
    dir_member.dir_name = "SUB\xFF";
    dir_member.data.clear();
    std::string path = put("A.LZH", Archive{{member(0, 20), dir_member}}.bytes());
    e2e::Result r = run({"-d", "-vvv", "A.LZH"});
    EXPECT_NE(r.out.find("stamper: A.LZH\t : ディレクトリ書庫のタイムスタンプは無視します。\n"),
              std::string::npos);
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 20, 10, 0, 0));
    run({"A.LZH"});
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 28, 10, 0, 0));
    // So under -S, whose walk checks each header as well.
    EXPECT_EQ(run({"-S", "-d", "A.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 20, 10, 0, 0));
    EXPECT_EQ(run({"-S", "A.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 28, 10, 0, 0));

    // Only directory members under -d: the file keeps its time.
    std::string only = put("D.LZH", Archive{{dir_member}}.bytes(), 123456780);
    EXPECT_EQ(run({"-d", "D.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(only), 123456780);
}

TEST_F(TimeUpdate, NameResolution) {
    put("ARC.LZH", three_levels().bytes());
    put("low.lzh", three_levels().bytes());
    put("ARC.ZIP", three_levels().bytes());
    put("PLAIN", three_levels().bytes());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"-v", "ARC"}, 0, "stamper: ARC.LZH\t : タイムスタンプを変更しました。\n", ""},
        {{"-v", "low"}, 0, "stamper: low.lzh\t : タイムスタンプを変更しました。\n", ""},
        {{"-v", "arc.LZH"}, 1, "", std::string("stamper: stat(): arc.LZH: ") + not_found + "\n"},
        {{"-vv", "sub/ARC.ZIP"},
         3,
         "",
         "stamper: sub/ARC.ZIP\t : 拡張子が LZH ではないので無視します。\n"},
        {{"ARC.ZIP"}, 3, "", "stamper: ARC.ZIP\t : 拡張子が LZH ではないので無視します。\n"},
        {{"--quiet", "ARC.ZIP"}, 3, "", ""},
        {{"-v", "-f", "ARC.ZIP"}, 0, "stamper: ARC.ZIP\t : タイムスタンプを変更しました。\n", ""},
        {{"-v", "PLAIN"}, 0, "stamper: PLAIN\t : タイムスタンプを変更しました。\n", ""},
        {{"MISSING"}, 1, "", std::string("stamper: stat(): MISSING.LZH: ") + not_found + "\n"},
        {{"--quiet", "MISSING"}, 1, "", ""},
    };
    for (const Case& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // At verbosity 4 the failed query of the name as written is shown too.
    e2e::Result r = run({"-vvv", "ARC"});
    EXPECT_NE(r.err.find(std::string("stamper: stat(): ARC: ") + not_found + "\n"),
              std::string::npos);
}

TEST_F(TimeUpdate, NotAnArchiveShortFilesAndMacHeaders) {
    std::string text = put("TEXT.LZH", fixture::Bytes(100, 'x'));
    e2e::Result r = run({"-vvv", "TEXT.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("stamper: TEXT.LZH\t : fclose() しました。\n"
                         "stamper: TEXT.LZH\t : ヘッダが -lh?- ではないので無視します。\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "stamper: TEXT.LZH\t : LZH ファイルではないので無視します。\n");
    EXPECT_EQ(e2e::mtime(text), 1000000000);

    // Fewer than 21 bytes, or an empty file: no member, time unchanged, 0.
    for (size_t size : {0, 20}) {
        std::string shorter = put("SHORT.LZH", fixture::Bytes(size, 'x'));
        r = run({"-vv", "SHORT.LZH"});
        EXPECT_EQ(r.status, 0) << size;
        EXPECT_EQ(r.out, "stamper: SHORT.LZH\t : タイムスタンプの変更は不必要です。\n") << size;
        EXPECT_EQ(e2e::mtime(shorter), 1000000000);
    }

    Archive mac = three_levels();
    mac.mac_header = true;
    std::string path = put("MAC.LZH", mac.bytes());
    r = run({"-vv", "MAC.LZH"});
    EXPECT_EQ(r.status, 0);
    std::string once = "stamper: MAC.LZH\t : Mac LZH です。\n";
    EXPECT_EQ(r.out, once + once + once + "stamper: MAC.LZH\t : タイムスタンプを変更しました。\n");
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 25, 10, 0, 0));
}

TEST_F(TimeUpdate, MethodsAndLevelsNotAccepted) {
    for (const char* method : {"-LH5-", "-PM2-", "-LZS-", "-lh8-", "-pm3-"}) {
        Member m = member(0, 20);
        m.method = method;
        // Long enough that offset 128 holds a header prefix too.
        m.data = fixture::Bytes(200, 'd');
        put("X.LZH", Archive{{m}}.bytes());
        EXPECT_EQ(run({"X.LZH"}).status, 3) << method;
    }
    Member level3 = member(0, 20);
    level3.level_override = 3;
    level3.data = fixture::Bytes(200, 'd');
    put("L3.LZH", Archive{{level3}}.bytes());
    e2e::Result r = run({"-vvv", "L3.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("stamper: L3.LZH\t : ヘッダレベルが 0/1/2 ではないので無視します。\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("stamper: L3.LZH\t : LZH ファイルではないので無視します。\n"),
              std::string::npos);

    // A level-3 header after two good members ends the chain.
    std::string path = put("MIX.LZH", Archive{{member(0, 20), member(2, 21), level3}}.bytes());
    EXPECT_EQ(run({"MIX.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 21, 10, 0, 0));
}

TEST_F(TimeUpdate, HeaderWalkAlwaysMovesForward) {
    // A header whose sizes would send the walk backwards or keep it in place
    // is broken: the newest member may lie behind it, so the archive keeps
    // its time and the run fails.  A header size of 0 is the end mark.
    struct Case {
        const char* what;
        Member bad;
        bool broken;
    };
    std::vector<Case> cases;
    Member zero = member(0, 28);
    zero.header_size_override = 0;
    cases.push_back({"level 0 header size 0", zero, false});
    Member tiny2 = member(2, 28);
    tiny2.total_size_override = 4;
    cases.push_back({"level 2 total size 4", tiny2, true});
    Member back = member(2, 28);
    back.total_size_override = 20;
    back.packed_size_override = 0;
    cases.push_back({"level 2 total size 20", back, true});
    for (const Case& c : cases) {
        std::string path = put("LOOP.LZH", Archive{{member(0, 20), c.bad, member(0, 27)}}.bytes());
        e2e::Result r = run({"LOOP.LZH"});
        EXPECT_EQ(r.status, c.broken ? 1 : 0) << c.what;
        EXPECT_EQ(r.err, c.broken
                             ? "stamper: LOOP.LZH\t : ヘッダが壊れているので処理を中止します。\n"
                             : "")
            << c.what;
        EXPECT_EQ(e2e::mtime(path), c.broken ? 1000000000 : e2e::jst(1995, 11, 20, 10, 0, 0))
            << c.what;
    }
}

TEST_F(TimeUpdate, Level2StampsAfter2038Before1980AndOddSeconds) {
    // A level-2 stamp after 2038 is unsigned seconds.
    Member late = member(2, 20);
    late.stamp = 0xF0000000u;  // 2097
    std::string path = put("LATE.LZH", Archive{{member(0, 20), late}}.bytes());
    EXPECT_EQ(run({"LATE.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(path), int64_t(0xF0000000u));

    // A level-2 stamp before 1980 is kept as 1980 by the file system, not 2098.
    Member early = member(2, 20);
    early.stamp = 86400 * 365;  // 1971-01-01 09:00 JST
    path = put("EARLY.LZH", Archive{{early}}.bytes());
    run({"EARLY.LZH"});
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1980, 1, 1, 9, 0, 0));

    // Odd seconds are stored as the even second below.
    Member odd = member(2, 20);
    odd.stamp = uint32_t(e2e::jst(1995, 11, 25, 12, 0, 1));
    path = put("ODD.LZH", Archive{{odd}}.bytes());
    run({"ODD.LZH"});
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 25, 12, 0, 0));
}

TEST_F(TimeUpdate, DirectoriesDevicesAndRecursion) {
    e2e::Result r = run({"-vv", "."});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "stamper: .\t : ディレクトリなので無視します。\n");
    // A device or FIFO named, as it is or with an added extension, is an
    // ignored path that says why at the default verbosity.
    ASSERT_EQ(e2e::shell("mkfifo P.LZH", dir.path()).status, 0);
    const struct {
        std::vector<std::string> args;
        std::string path;
    } specials[] = {{{"-vv", "/dev/null"}, "/dev/null"},
                    {{"-v", "/dev/null"}, "/dev/null"},
                    {{"/dev/null"}, "/dev/null"},
                    {{"P.LZH"}, "P.LZH"},
                    {{"P"}, "P.LZH"}};
    for (const auto& special : specials) {
        r = run(special.args);
        EXPECT_EQ(r.status, 3) << special.args.back();
        EXPECT_EQ(r.out, "") << special.args.back();
        EXPECT_EQ(r.err, "stamper: " + special.path +
                             "\t : ディレクトリでも正規ファイルでもないので無視します。\n")
            << special.args.back();
    }
    ASSERT_EQ(e2e::shell("rm P.LZH", dir.path()).status, 0);

    e2e::shell("mkdir -p D/S", dir.path());
    std::string a = put("D/A.LZH", three_levels().bytes());
    std::string b = put("D/S/B.LZH", Archive{{member(0, 21)}}.bytes());
    r = run({"-R", "-v", "D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("stamper: D/A.LZH\t : タイムスタンプを変更しました。\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("stamper: D/S/B.LZH\t : タイムスタンプを変更しました。\n"),
              std::string::npos);
    EXPECT_EQ(e2e::mtime(b), e2e::jst(1995, 11, 21, 10, 0, 0));
    r = run({"-R", "D/"});
    EXPECT_EQ(r.status, 0);

    // A child path longer than the host takes (4095 bytes) ends that
    // directory's walk; one of 4095 bytes is walked.
    std::string deep;
    while (deep.size() < 3900) deep += (deep.empty() ? "" : "/") + std::string(200, 'p');
    deep += "/" + std::string(4089 - deep.size() - 1, 'q');  // 4089 bytes in all
    ASSERT_EQ(e2e::shell("mkdir -p " + deep, dir.path()).status, 0);
    ASSERT_TRUE(e2e::write_file_under(dir.path(), deep, "AB.LZH", three_levels().bytes()));
    r = run({"-R", deep});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stamper: " + deep + "/AB.LZH\t : パス名が長すぎます。\n");
    ASSERT_TRUE(e2e::rename_under(dir.path(), deep, "AB.LZH", "A.LZH"));
    r = run({"-R", "-v", deep});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "stamper: " + deep + "/A.LZH\t : タイムスタンプを変更しました。\n");
    // rm walks the tree itself; the test directory's removal could not.
    e2e::shell("rm -rf " + deep.substr(0, 200), dir.path());
}

TEST_F(TimeUpdate, ExitStatusIsTheOrOfAllPaths) {
    put("GOOD.LZH", three_levels().bytes());
    put("TEXT.LZH", fixture::Bytes(200, 't'));
    EXPECT_EQ(run({"GOOD.LZH", "TEXT.LZH"}).status, 3);
    EXPECT_EQ(run({"GOOD.LZH", "TEXT.LZH", "NONE.LZH"}).status, 1);
    EXPECT_EQ(run({"-n", "GOOD", "NONE"}).status, 0);

    // A failed edit pass ends its path: the time update does not run.
    fixture::Bytes cut = three_levels().bytes();
    cut.resize(cut.size() - 3);
    std::string path = put("CUT.LZH", cut);
    e2e::Result r = run({"-S", "GOOD.LZH", "CUT.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stamper: CUT.LZH\t : 書庫が途中で切れています。\n");
    EXPECT_EQ(e2e::mtime(path), 1000000000);
}

TEST_F(TimeUpdate, InvocationNames) {
    // Under the name trimmer the archive goes through -S; an archive that is
    // already clean only gets its time.
    std::string path = put("A.LZH", three_levels().bytes());
    e2e::Result r = e2e::run({.args = {"A.LZH"}, .program = dir / "TRIMMER.EXE"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 11, 25, 10, 0, 0));
    r = e2e::run({.args = {"-v", "NONE"}, .program = "/x/STAMPER.EXE"}, dir);
    EXPECT_EQ(r.err, std::string("STAMPER: stat(): NONE.LZH: ") + not_found + "\n");
}

}  // namespace

namespace {

TEST_F(TimeUpdate, LhaArchivesCountLikeLzh) {
    const fixture::Bytes bytes = three_levels().bytes();
    put("A.lha", bytes);
    put("B.LHA", bytes);
    e2e::Result r = run({"-vv", "A.lha", "B.LHA"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "stamper: A.lha\t : タイムスタンプを変更しました。\n"
              "stamper: B.LHA\t : タイムスタンプを変更しました。\n");
    // A name without an extension tries .LZH, .lzh, .LHA, .lha in turn.
    const struct {
        std::vector<std::string> files;
        const char* found;
    } names[] = {
        {{"C.lha"}, "C.lha"},
        {{"C.LHA"}, "C.LHA"},
        {{"C.lha", "C.lzh"}, "C.lzh"},
    };
    for (const auto& n : names) {
        e2e::shell("rm -f C.*", dir.path());
        for (const std::string& file : n.files) put(file, bytes);
        r = run({"-v", "C"});
        EXPECT_EQ(r.out,
                  std::string("stamper: ") + n.found + "\t : タイムスタンプを変更しました。\n");
    }
    // -R walks into .lha archives, and the files made beside them keep
    // their usual names.
    e2e::shell("mkdir D", dir.path());
    put("D/x.lha", bytes);
    r = run({"-R", "-v", "D"});
    EXPECT_EQ(r.out, "stamper: D/x.lha\t : タイムスタンプを変更しました。\n");
    r = run({"-a", "A.TXT", "-b", "B.TXT", "D/x.lha"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(e2e::exists(dir / "D/x.BAK"));
}

}  // namespace
