#include "ops/archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lzh_builder.h"
#include "ops/journal.h"
#include "ops_fixture.h"

namespace {

TEST(ArchiveExtension, LzhLhaLzsOrPmaInAnyCaseOfTheFinalComponent) {
    const struct {
        const char* path;
        bool archive;
    } cases[] = {
        {"C:\\BIN\\STAMPER.EXE", false},
        {"/usr/bin/stamper", false},
        {"A:PROG", false},
        {"prog", false},
        {"dir/", false},
        {"", false},
        {"FOO.EXE", false},
        {"a/b.c/FOO", false},
        {"DIR.X\\FOO", false},
        {"C:FOO.x", false},
        {"FOO.", false},
        {"A.B.LZH", true},
        {".LZH", true},
        {"a.b/ARC.LZH", true},
        {"a.b/ARC", false},
        {"X.lHa", true},
        {"X.lzs", true},
        {"X.PmA", true},
        {"X.PM", false},
        {"X.LZH.BAK", false},
        {"dir/arc.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::has_archive_extension(c.path), c.archive) << c.path;
}

}  // namespace

namespace {

host::FileStatus status_of(const std::string& path) {
    host::FileStatus s;
    EXPECT_FALSE(host::stat(path.c_str(), s)) << path;
    return s;
}

/// An archive listed in its directory well after it was made: what a walk
/// tells the open about it.
class ListedArchive : public ops_test::ArchiveTest {
protected:
    const fixture::Bytes original = fixture::Archive{{fixture::Member{}}}.bytes();

    /// The pass of another run through path, stopped after its first write.
    void stopped_pass(const std::string& path) {
        host::File file;
        ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
        ops::Journal journal(path);
        ASSERT_FALSE(journal.begin(file, status_of(path), {{0, 4}}));
        ASSERT_FALSE(file.seek(0, host::Whence::start));
        ASSERT_EQ(file.write("XXXX", 4), 4u);
        ASSERT_FALSE(file.close());
    }

    /// The listing of the archive's directory, well after the archive was
    /// made (by make()) or last changed; journal and others: what it shows
    /// of journals.  False when the file system does not date changes
    /// (nothing to test).
    void make() { fixture::write_file(archive, original); }
    bool list(bool journal, bool others = false) {
        const host::FileStatus made = status_of(archive);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        while (made.ctime_nsec == 0 && host::now() <= made.ctime)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host::Directory directory;
        EXPECT_FALSE(directory.open(dir.path().c_str()));
        if (!directory.dates_changes()) return false;
        std::vector<host::Entry> entries;
        host::ListingStamp stamp;
        EXPECT_FALSE(directory.list(entries, &stamp));
        // Unchanged since: the open may spare its second looks.
        EXPECT_TRUE(stamp.predates(status_of(archive)));
        listed = {made.device, made.inode, stamp, journal, others};
        return true;
    }
    ops::ListedArchive listed;
};

TEST_F(ListedArchive, ANameReplacedWhileTheLockIsWaitedForIsOpenedAgain) {
    make();
    if (!list(false)) GTEST_SKIP() << "the file system does not date every change of a file";
    // Another run holds the lock, puts a new archive under the name and
    // lets go: the file locked then is no longer the archive.
    host::File holder;
    ASSERT_FALSE(holder.open(archive.c_str(), host::Mode::read));
    ASSERT_FALSE(holder.lock(0, nullptr));
    fixture::write_file(dir / "new", original);
    const host::FileStatus replacement = status_of(dir / "new");
    ops::LockedArchive locked;
    auto replace = [&] {
        ASSERT_FALSE(host::rename((dir / "new").c_str(), archive.c_str()));
        ASSERT_FALSE(holder.close());
    };
    ASSERT_FALSE(locked.open(archive, host::Mode::read, 10, replace, &listed));
    EXPECT_TRUE(locked.status().same_file(replacement));
}

TEST_F(ListedArchive, APassStoppedAfterTheListingIsRolledBack) {
    make();
    if (!list(false)) GTEST_SKIP() << "the file system does not date every change of a file";
    // Another run began a pass after the listing and was stopped.
    stopped_pass(archive);
    ops::LockedArchive locked;
    ASSERT_FALSE(locked.open(archive, host::Mode::read, 10, nullptr, &listed));
    EXPECT_TRUE(locked.recover(archive, context));
    EXPECT_EQ(fixture::read_file(archive), original);
    EXPECT_FALSE(e2e::exists(ops::journal_name(archive)));
}

TEST_F(ListedArchive, AJournalInTheListingIsLookedAt) {
    // Left for another file that has the name no longer: removed.
    make();
    if (!list(true)) GTEST_SKIP() << "the file system does not date every change of a file";
    fixture::write_file(dir / "other", original);
    {
        host::File file;
        ASSERT_FALSE(file.open((dir / "other").c_str(), host::Mode::read_write));
        ops::Journal journal(dir / "other");
        ASSERT_FALSE(journal.begin(file, status_of(dir / "other"), {{0, 4}}));
        ASSERT_FALSE(file.close());
    }
    ASSERT_FALSE(
        host::rename(ops::journal_name(dir / "other").c_str(), ops::journal_name(archive).c_str()));
    ops::LockedArchive locked;
    ASSERT_FALSE(locked.open(archive, host::Mode::read, 10, nullptr, &listed));
    EXPECT_TRUE(locked.recover(archive, context));
    EXPECT_FALSE(e2e::exists(ops::journal_name(archive)));
    EXPECT_EQ(fixture::read_file(archive), original);
}

TEST_F(ListedArchive, AJournalOfAnotherNameInTheListingIsLookedAt) {
    // A pass through the file's second name was stopped before the listing.
    make();
    ASSERT_EQ(e2e::shell("ln A.LZH B.LZH", dir.path()).status, 0);
    stopped_pass(dir / "B.LZH");
    if (!list(false, true)) GTEST_SKIP() << "the file system does not date every change of a file";
    ops::LockedArchive locked;
    ASSERT_FALSE(locked.open(archive, host::Mode::read, 10, nullptr, &listed));
    EXPECT_TRUE(locked.recover(archive, context));
    EXPECT_EQ(fixture::read_file(archive), original);
    EXPECT_FALSE(e2e::exists(ops::journal_name(dir / "B.LZH")));
}

}  // namespace
