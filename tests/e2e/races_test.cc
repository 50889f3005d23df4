// Races with other programs and other names of an archive, end to end: the
// archive's name given to another file while a run waits at a question or
// at the lock, and a pass killed half way through one name of a file with
// two, undone through the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

const int64_t other_time = e2e::jst(2001, 2, 3, 4, 5, 6);

/// A member whose data lies between the headers, larger than a read buffer
/// so that the headers' writes are separate.
Member member(int level, const std::string& name, size_t size) {
    Member m;
    m.level = level;
    m.name = name;
    m.data = Bytes(size, uint8_t('a' + level));
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, 20, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

Archive two_members() { return Archive{{member(0, "A.TXT", 80000), member(2, "B.TXT", 80000)}}; }

/// The archive with every member stamped with other_time, as -t gives it
/// from a file of that time.
Archive stamped_with_other_time(Archive a) {
    for (Member& m : a.members)
        m.stamp = m.level == 2 ? uint32_t(other_time) : fixture::dos_stamp(2001, 2, 3, 4, 5, 6);
    return a;
}

std::string line(const std::string& path, const std::string& text) {
    return "stamper: " + path + "\t : " + text + "\n";
}

class Races : public e2e::WorkDir {
protected:
    /// The names in the directory that a run leaves behind it.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const std::string& name : e2e::list_dir(dir.path()))
            if (name.find(".stamper-") != std::string::npos) found.push_back(name);
        return found;
    }
    /// Gives A.LZH's name to another file, the first one kept as A.old.
    void swap_archive(const Bytes& other) {
        ASSERT_EQ(e2e::shell("mv A.LZH A.old", dir.path()).status, 0);
        put("A.LZH", other, other_time);
    }
};

TEST_F(Races, AnArchiveReplacedDuringThePassIsNotChangedNorTheNewFile) {
    // The name goes to another file while the run asks whether to overwrite
    // the backup: the backup is not made from the new file, and neither file
    // is changed.
    Archive dirty = two_members();
    dirty.garbage = Bytes(300, 0x1A);
    const Bytes original = dirty.bytes();
    Archive other_archive{{member(0, "OTHER.TXT", 100)}};
    other_archive.garbage = Bytes(50, 0x1A);
    const Bytes other = other_archive.bytes();
    put("A.LZH", original);
    put("A.BAK", fixture::bytes_of("old backup\n"));
    e2e::Run settings;
    settings.args = {"-S", "-m", "A.LZH"};
    bool swapped = false;
    settings.answer = [&](const std::string& err) {
        if (swapped || err.find("[Y / Other] ") == std::string::npos) return std::string();
        swapped = true;
        swap_archive(other);
        return std::string("y\n");
    };
    const e2e::Result r = e2e::run(settings, dir);
    ASSERT_TRUE(swapped) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(line("A.LZH",
                              "処理中に書庫が他のプログラムに置き換えられたので、"
                              "変更しませんでした。")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(get("A.LZH"), other);
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), other_time);
    EXPECT_EQ(get("A.old"), original);
    EXPECT_EQ(e2e::mtime(dir / "A.old"), put_time);
    EXPECT_EQ(get("A.BAK"), fixture::bytes_of("old backup\n"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Races, AnArchiveReplacedWhileTheRunWaitsForTheLockIsOpenedAgain) {
    // The lock is held while the name goes to another file: once it has
    // the lock, the run finds the name leading elsewhere and works on the
    // file the name leads to now.
    const Bytes original = two_members().bytes();
    const Bytes other = two_members().bytes();
    put("A.LZH", original);
    host::File holder;
    ASSERT_FALSE(holder.open((dir / "A.LZH").c_str(), host::Mode::read));
    ASSERT_FALSE(holder.lock(0, nullptr));
    e2e::Run settings;
    settings.args = {"-t", "A.LZH"};
    const std::string waiting = line("A.LZH", "他の実行がこの書庫を処理中なので待ちます。");
    bool swapped = false;
    settings.answer = [&](const std::string& err) {
        if (swapped || err.find(waiting) == std::string::npos) return std::string();
        swapped = true;
        swap_archive(other);
        (void)holder.close();
        return std::string();
    };
    const e2e::Result r = e2e::run(settings, dir);
    ASSERT_TRUE(swapped) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, waiting);
    EXPECT_EQ(get("A.LZH"), stamped_with_other_time(two_members()).bytes());
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), other_time);
    EXPECT_EQ(get("A.old"), original);
    EXPECT_EQ(e2e::mtime(dir / "A.old"), put_time);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Races, APassKilledThroughOneNameIsUndoneThroughAnother) {
    // B.LZH is a second name of A.LZH's file; C.LZH another archive.  Both
    // passes are killed at their second header write (strace's fault
    // injection), which leaves a journal beside each name used.  A run
    // through B.LZH rolls A.LZH's journal back, its file being the same,
    // and leaves C.LZH's alone.
    if (e2e::shell("strace -f -o /dev/null true", dir.path()).status != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here";
    const Bytes original = two_members().bytes();
    put("A.LZH", original);
    put("C.LZH", original);
    ASSERT_TRUE(e2e::make_hard_link(dir / "A.LZH", dir / "B.LZH"));
    for (const char* name : {"A.LZH", "C.LZH"}) {
        // (The leak check cannot work under ptrace.)
        const std::string kill =
            std::string("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P ") + name +
            " -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=2 '" + e2e::binary() + "' -t " +
            name;
        const e2e::Result killed = e2e::shell(kill, dir.path());
        ASSERT_EQ(killed.status, 128 + 9) << name << ": " << killed.err;
        ASSERT_NE(get(name), original) << name;
    }
    ASSERT_EQ(leftovers(),
              (std::vector<std::string>{".A.LZH.stamper-journal", ".C.LZH.stamper-journal"}));

    // A dry run lists the journal that the run would undo.
    const e2e::Result listed = run({"--dry-run", "-S", "-e", "-n", "B.LZH"});
    EXPECT_EQ(listed.out, line("B.LZH", "中断された実行のジャーナル: .A.LZH.stamper-journal -> -") +
                              line("B.LZH", "末尾にゴミはありません。"));
    EXPECT_EQ(listed.status, 4) << listed.err;

    const e2e::Result r = run({"-v", "-S", "-e", "-n", "B.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line("B.LZH", "中断された実行の変更をジャーナルから元に戻しました。") +
                         line("B.LZH", "末尾にゴミはありません。"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(get("A.LZH"), original);
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), put_time);
    EXPECT_EQ(leftovers(), std::vector<std::string>{".C.LZH.stamper-journal"});
    EXPECT_NE(get("C.LZH"), original);

    EXPECT_EQ(run({"-S", "-e", "-n", "C.LZH"}).status, 0);
    EXPECT_EQ(get("C.LZH"), original);
    EXPECT_EQ(e2e::mtime(dir / "C.LZH"), put_time);
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace

namespace {

TEST_F(Races, AStatusQueryThatFailsOnceThenFindsTheArchive) {
    // The first query of A.LZH fails (strace's fault injection); the one
    // asked after the other spellings finds it, and the archive is worked
    // on, with no error reported for a query that succeeded.
    if (e2e::shell("strace -f -o /dev/null true", dir.path()).status != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here";
    put("A.LZH", two_members().bytes());
    const e2e::Result r = e2e::shell(
        "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P A.LZH"
        " -e trace=lstat,stat,newfstatat,statx,fstat"
        " -e inject=lstat,stat,newfstatat,statx:error=EACCES:when=1 '" +
            e2e::binary() + "' A",
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("stamper:"), std::string::npos) << r.err;
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), e2e::jst(1995, 11, 20, 10, 0, 0));
}

}  // namespace
