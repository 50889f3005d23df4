// The -R walk: what is part of it, every file visited once however it is
// reached, and a walk that no swap of a directory for a link can lead
// elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

Member member(const std::string& name) {
    Member m;
    m.level = 1;
    m.name = name;
    m.method = "-lh5-";
    m.stamp = 0x1F795000;  // 1995-11-25 10:00:00
    m.data = fixture::bytes_of("member data\n");
    return m;
}

class Walk : public ::testing::Test {
protected:
    e2e::TempDir dir;
    std::string put(const std::string& name, const Bytes& bytes, int64_t time = 1000000000) {
        const std::string path = dir / name;
        fixture::write_file(path, bytes);
        e2e::set_mtime(path, time);
        return path;
    }
    Bytes get(const std::string& name) { return fixture::read_file(dir / name); }
    void mkdir(const std::string& name) { ASSERT_TRUE(e2e::make_dir(dir / name)) << name; }
    e2e::Result run(std::vector<std::string> args, std::string input = "") {
        e2e::Run r;
        r.args = std::move(args);
        r.input = std::move(input);
        return e2e::run(r, dir);
    }
    static size_t count(const std::string& text, const std::string& part) {
        return e2e::occurrences(text, part);
    }
};

const std::string question_mark = "[Y / Other] ";

TEST_F(Walk, OnlyArchivesAndNotTheProgramsOwnFilesArePartOfIt) {
    const Bytes archive = Archive{{member("A.TXT")}}.bytes();
    const Bytes text = fixture::bytes_of(std::string(200, 't') + "\n");
    mkdir("t");
    mkdir("t/sub");
    put("t/A.LZH", archive);
    put("t/sub/b.lha", archive);
    // Files of the user's own, and files the program wrote beside A.LZH.
    for (const char* name : {"README", "notes.txt", "B.EXE", "A.BAK", "A.MAC", "A.000", "A.123",
                             ".A.LZH.a1B2c3.stamper-tmp", ".A.LZH.stamper-journal"})
        put(std::string("t/") + name, text);
    e2e::Result r = run({"-R", "-vv", "t"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, "タイムスタンプを変更しました。"), 2u) << r.out;
    EXPECT_EQ(r.out.find("無視します"), std::string::npos) << r.out;
    EXPECT_EQ(e2e::mtime(dir / "t/A.LZH"), e2e::jst(1995, 11, 25, 10, 0, 0));

    // -f takes every file but the program's own ones beside an archive:
    // README and the others are looked at (and are no archives), the
    // backups of A.LZH, its numbered files and the work files are not.
    r = run({"-R", "-vv", "-f", "t"});
    EXPECT_EQ(r.status, 3) << r.err;
    for (const char* name : {"README", "notes.txt", "B.EXE"})
        EXPECT_NE(r.out.find(std::string("stamper: t/") + name +
                             "\t : LZH ファイルではないので無視します。\n"),
                  std::string::npos)
            << name << r.out;
    EXPECT_EQ(count(r.out, "無視します"), 3u) << r.out;
    // A .BAK with no archive beside it is one more file under -f.
    put("t/OLD.BAK", text);
    r = run({"-R", "-vv", "-f", "t"});
    EXPECT_NE(r.out.find("stamper: t/OLD.BAK\t : LZH ファイルではないので無視します。\n"),
              std::string::npos);

    // Under -s the self-extracting extensions are part of the walk too.
    r = run({"-R", "-vv", "-s", "t/sub"});
    EXPECT_EQ(r.status, 3);  // b.lha is no self-extracting file
    r = run({"-R", "-vvv", "-s", "t"});
    EXPECT_NE(r.out.find("stamper: t/B.EXE\t : fopen() しました。\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("README"), std::string::npos) << r.out;
}

TEST_F(Walk, ANamedPathThatIsIgnoredSaysWhyOnStandardError) {
    put("README", fixture::bytes_of(std::string(100, 't')));
    put("T.LZH", fixture::bytes_of(std::string(100, 't')));
    e2e::Result r = run({"README", "T.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "stamper: README\t : LZH ファイルではないので無視します。\n"
              "stamper: T.LZH\t : LZH ファイルではないので無視します。\n");
    r = run({"--quiet", "README"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
    e2e::Run english;
    english.args = {"README"};
    english.env = {{"LANG", "C"}};
    r = e2e::run(english, dir);
    EXPECT_EQ(r.err, "stamper: README\t : Not an LZH file; ignored.\n");
    put("notes.txt", fixture::bytes_of(std::string(100, 't')));
    r = e2e::run({.args = {"notes.txt"}, .env = {{"LANG", "C"}}}, dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "stamper: notes.txt\t : Extension is not LZH; ignored.\n");
}

TEST_F(Walk, EveryFileIsVisitedOnceHoweverItIsReached) {
    const Bytes original = Archive{{member("readme.txt")}}.bytes();
    const Bytes renamed = Archive{{member("NEW.TXT")}}.bytes();
    mkdir("dir");
    put("other.lzh", original);
    put("dir/x.lzh", original);
    ASSERT_TRUE(e2e::make_symlink("../other.lzh", dir / "dir/link.lzh"));
    ASSERT_EQ(e2e::shell("ln dir/x.lzh dir/hard.lzh", dir.path()).status, 0);
    const std::vector<std::string> rename = {"-R",         "-f", "-vv",    "-a",
                                             "readme.txt", "-b", "NEW.TXT"};
    // Named, then met again through a link in the walk; a file with two
    // names in the walk; a file named again after the walk.
    std::vector<std::string> args = rename;
    for (const char* path : {"other.lzh", "dir", "dir/x.lzh", "dir/hard.lzh", "other.lzh"})
        args.push_back(path);
    e2e::Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "ファイル名をリネームしました。"), 2u) << r.out;
    EXPECT_EQ(get("other.lzh"), renamed);
    EXPECT_EQ(get("other.BAK"), original);
    // One of the two names of the file in dir was renamed (and backed up),
    // the other still names the file as it was.
    const bool through_x = e2e::exists(dir / "dir/x.BAK");
    EXPECT_NE(through_x, e2e::exists(dir / "dir/hard.BAK"));
    EXPECT_EQ(get(through_x ? "dir/x.lzh" : "dir/hard.lzh"), renamed);
    EXPECT_EQ(get(through_x ? "dir/hard.lzh" : "dir/x.lzh"), original);
    EXPECT_EQ(get(through_x ? "dir/x.BAK" : "dir/hard.BAK"), original);
    EXPECT_NE(r.err.find("stamper: dir/link.lzh\t : 既に処理した書庫なので無視します。\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("stamper: other.lzh\t : 既に処理した書庫なので無視します。\n"),
              std::string::npos)
        << r.err;

    // The same the other way round: the walk first, the link's file named
    // after it.
    put("other.lzh", original);
    ASSERT_EQ(e2e::shell("rm -f other.BAK dir/*.BAK", dir.path()).status, 0);
    args = rename;
    for (const char* path : {"dir", "other.lzh"}) args.push_back(path);
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("other.lzh"), renamed);
    EXPECT_EQ(get("other.BAK"), original);
}

TEST_F(Walk, ADirectorySwappedForALinkMeanwhileIsNotFollowed) {
    // While the run waits at an overwrite question, top/zd is swapped for a
    // link to ../victim.  Each archive asks (its backup exists), so the swap
    // comes before the walk reaches zd, or while it is inside it: either
    // way the run stays in the directories it listed.
    const Bytes clean = Archive{{member("A.TXT")}}.bytes();
    Bytes dirty = clean;
    dirty.insert(dirty.end(), 300, 0x1A);
    mkdir("top");
    mkdir("top/zd");
    mkdir("victim");
    for (const char* name :
         {"top/a.lzh", "top/zd/v.lzh", "top/zd/w.lzh", "victim/v.lzh", "victim/w.lzh"})
        put(name, dirty);
    for (const char* name : {"top/a.BAK", "top/zd/v.BAK", "top/zd/w.BAK"})
        put(name, fixture::bytes_of("old backup\n"));
    e2e::Run settings;
    settings.args = {"-R", "-S", "-m", "top"};
    int asked = 0;
    settings.answer = [&](const std::string& err) {
        const int now = int(count(err, question_mark));
        std::string answers;
        for (; asked < now; ++asked) {
            if (asked == 0) {
                e2e::shell("mv top/zd top/zd.old && ln -s ../victim top/zd", dir.path());
            }
            answers += "y\n";
        }
        return answers;
    };
    const e2e::Result r = e2e::run(settings, dir);
    EXPECT_TRUE(e2e::is_symlink(dir / "top/zd"));
    EXPECT_EQ(get("victim/v.lzh"), dirty);
    EXPECT_EQ(get("victim/w.lzh"), dirty);
    EXPECT_FALSE(e2e::exists(dir / "victim/v.BAK"));
    EXPECT_FALSE(e2e::exists(dir / "victim/w.BAK"));
    EXPECT_EQ(get("top/a.lzh"), clean);
    const int walked_inside = int(count(r.err, question_mark)) - 1;
    EXPECT_TRUE(walked_inside == 0 || walked_inside == 2) << r.err;
    if (walked_inside == 2) {
        // The swap came while the walk was inside zd: its archives were done
        // where they were listed.
        EXPECT_EQ(get("top/zd.old/v.lzh"), clean);
        EXPECT_EQ(get("top/zd.old/w.lzh"), clean);
        EXPECT_EQ(get("top/zd.old/v.BAK"), dirty);
        EXPECT_EQ(r.status, 0) << r.err;
    } else {
        // The swap came first: the link is not followed.
        EXPECT_EQ(get("top/zd.old/v.lzh"), dirty);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(Walk, AnArchiveReplacedWhileItsLockIsWaitedForIsTheOneWorkedOn) {
    // The walk lists d, opens d/A.LZH and waits for its lock, held by
    // another run that meanwhile puts a new archive under the name and lets
    // go: the new archive gets its time, the file that lost the name keeps
    // its own.  Long after the archive was made, so that its file looks
    // unchanged since the listing until the name goes.
    mkdir("d");
    Member old_member = member("A.TXT");
    Member new_member = member("A.TXT");
    new_member.stamp = 0x21795000;  // 1996-11-25 10:00:00
    put("d/A.LZH", Archive{{old_member}}.bytes());
    put("new.lzh", Archive{{new_member}}.bytes());
    ASSERT_EQ(e2e::shell("ln d/A.LZH old.keep", dir.path()).status, 0);
    host::FileStatus made;
    ASSERT_FALSE(host::stat((dir / "d/A.LZH").c_str(), made));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    while (made.ctime_nsec == 0 && host::now() <= made.ctime)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host::File holder;
    ASSERT_FALSE(holder.open((dir / "d/A.LZH").c_str(), host::Mode::read));
    ASSERT_FALSE(holder.lock(0, nullptr));
    e2e::Run settings;
    settings.args = {"-R", "d"};
    settings.answer = [&](const std::string& err) {
        if (err.find("待ちます") != std::string::npos && holder.is_open()) {
            EXPECT_FALSE(host::rename((dir / "new.lzh").c_str(), (dir / "d/A.LZH").c_str()));
            EXPECT_FALSE(holder.close());
        }
        return std::string();
    };
    const e2e::Result r = e2e::run(settings, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "stamper: d/A.LZH\t : 他の実行がこの書庫を処理中なので待ちます。\n");
    EXPECT_EQ(get("d/A.LZH"), Archive{{new_member}}.bytes());
    EXPECT_EQ(e2e::mtime(dir / "d/A.LZH"), e2e::jst(1996, 11, 25, 10, 0, 0));
    EXPECT_EQ(e2e::mtime(dir / "old.keep"), 1000000000);
}

}  // namespace
