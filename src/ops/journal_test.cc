// The rollback journal: what a stopped pass leaves, and what the next run
// that takes the archive's lock makes of it.
#include "ops/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "lzh_builder.h"
#include "ops_fixture.h"

namespace {

// Each test gets its archive in the state a stopped run leaves: stopped_pass() builds it, and the
// test then calls recover_at_lock() as the next run would.
class JournalTest : public ops_test::ArchiveTest {
protected:
    // Far enough from the present that a time left by the test's own writes can't be mistaken for
    // a restored one.
    const int64_t old_time = 817400000;

    fixture::Bytes original() const {
        fixture::Bytes bytes(50000);
        // The i / 256 term makes neighbouring 256-byte blocks differ: byte 0 is 0, while byte 256
        // is 3329 mod 256 = 1. Kept bytes put back at an offset wrong by one block would therefore
        // show.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 256);
        return bytes;
    }

    host::FileStatus status() const {
        host::FileStatus s;
        EXPECT_FALSE(host::stat(archive.c_str(), s));
        return s;
    }

    /// A pass stopped after its journal and writes: headers overwritten at
    /// scattered places and the tail cut off, the time that of the writes.
    void stopped_pass(bool cut) {
        fixture::write_file(archive, original());
        e2e::set_mtime(archive, old_time);
        // Taken after the time is set and before any write, because this is the size and time the
        // journal has to give back.
        const host::FileStatus before = status();
        host::File file;
        ASSERT_FALSE(file.open(archive.c_str(), host::Mode::read_write));
        ops::Journal journal(archive);
        std::vector<ops::ByteRange> ranges = {{10, 20}, {20000, 40}, {45000, 3}};
        // The tail runs from 49000 to the end at 50000, so the bytes the truncation drops are in
        // the journal too.
        if (cut) ranges.push_back({49000, 1000});
        ASSERT_FALSE(journal.begin(file, before, ranges));
        for (const ops::ByteRange& r : ranges) {
            const std::string junk(size_t(r.length), 'X');
            ASSERT_FALSE(file.seek(r.offset, host::Whence::start));
            ASSERT_EQ(file.write(junk.data(), junk.size()), junk.size());
        }
        if (cut) {
            ASSERT_FALSE(file.truncate(49000));
        }
        // Buffered bytes must reach the file before its time is set, or a later write would move
        // the time again.
        ASSERT_TRUE(file.flush());
        e2e::set_mtime(archive, old_time + 1000);
        // Neither commit() nor rollback() is called, and Journal declares no destructor that would
        // clean up, so the journal stays on disk as after a crash.
        ASSERT_FALSE(file.close());
    }
};

TEST_F(JournalTest, NameSaysWhatItIs) {
    EXPECT_EQ(ops::journal_name("dir/A.LZH"), "dir/.A.LZH.stamper-journal");
    EXPECT_EQ(ops::journal_name("A.LZH"), ".A.LZH.stamper-journal");
    EXPECT_TRUE(ops::is_journal_name(".A.LZH.stamper-journal"));
    EXPECT_FALSE(ops::is_journal_name("A.LZH"));
}

TEST_F(JournalTest, CompleteJournalIsRolledBackBytesSizeAndTimes) {
    for (bool cut : {false, true}) {
        stopped_pass(cut);
        // The message is compared whole below, so the output of the first round must not remain in
        // the second.
        capture.out.clear();
        // The status is read anew because the stopped pass changed the time and, with cut, the
        // size to 49000.
        EXPECT_EQ(ops::recover_at_lock(archive, status(), context), ops::Recovery::rolled_back);
        EXPECT_EQ(fixture::read_file(archive), original()) << cut;
        EXPECT_EQ(e2e::mtime(archive), old_time);
        EXPECT_FALSE(e2e::exists(ops::journal_name(archive)));
        EXPECT_EQ(capture.out, "stamper: " + archive +
                                   "\t : 中断された実行の変更をジャーナルから元に戻しました。\n");
        // A second look finds nothing, so a rollback is not repeated on later runs.
        EXPECT_EQ(ops::recover_at_lock(archive, status(), context), ops::Recovery::none);
    }
}

TEST_F(JournalTest, IncompleteOrForeignJournalIsRemovedAndChangesNothing) {
    // A journal cut short (its run stopped while writing it), and one whose
    // archive is another file now.
    for (int which : {0, 1}) {
        stopped_pass(false);
        const std::string journal = ops::journal_name(archive);
        fixture::Bytes kept = fixture::read_file(journal);
        if (which == 0) {
            // Losing only the last three bytes is enough for the journal to count as incomplete.
            kept.resize(kept.size() - 3);
            fixture::write_file(journal, kept);
        } else {
            // The rename puts a different file with the same bytes under the archive's name, so
            // only the identity kept in the journal can tell them apart.
            fixture::write_file(archive + ".new", fixture::read_file(archive));
            ASSERT_FALSE(host::rename((archive + ".new").c_str(), archive.c_str()));
        }
        // These bytes still hold the X runs of the stopped pass; comparing with them rather than
        // original() proves that nothing was put back.
        const fixture::Bytes now = fixture::read_file(archive);
        EXPECT_EQ(ops::recover_at_lock(archive, status(), context), ops::Recovery::removed);
        EXPECT_EQ(fixture::read_file(archive), now);
        EXPECT_FALSE(e2e::exists(journal));
    }
}

TEST_F(JournalTest, TemporaryFilesOfStoppedRunsGoThoseOfLiveOnesStay) {
    fixture::write_file(archive, original());
    // Left by stopped runs: a copy of the archive's backup, garbage file and
    // replacement.  Not the program's or another archive's: kept.
    const std::vector<std::string> stale = {".A.BAK.abc123.stamper-tmp",
                                            ".A.007.x1y2z3.stamper-tmp",
                                            ".A.LZH.QWERTY.stamper-tmp"};
    // In turn: another archive's name, no leading dot, no random part between name and suffix, and
    // an extension that isn't among the stale ones.
    const std::vector<std::string> others = {".B.BAK.abc123.stamper-tmp",
                                             "A.BAK.abc123.stamper-tmp", ".A.BAK.stamper-tmp",
                                             ".A.TXT.abc123.stamper-tmp"};
    for (const std::string& name : stale) fixture::write_file(dir / name, {1, 2, 3});
    for (const std::string& name : others) fixture::write_file(dir / name, {1, 2, 3});
    // Written by a live run right now.
    host::TempFile live;
    ASSERT_FALSE(live.create(dir / "A.BAK"));
    // Removing temporary files doesn't count as a recovery; the result speaks of the journal
    // alone.
    EXPECT_EQ(ops::recover_at_lock(archive, status(), context), ops::Recovery::none);
    for (const std::string& name : stale) EXPECT_FALSE(e2e::exists(dir / name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(e2e::exists(dir / name)) << name;
    EXPECT_TRUE(e2e::exists(live.path()));
    EXPECT_NE(capture.out.find("中断された実行の一時ファイル `" + dir.path() +
                               "/.A.BAK.abc123.stamper-tmp' を削除しました。"),
              std::string::npos)
        << capture.out;
}

}  // namespace

namespace {

TEST(TempFileCommitNew, ANameTakenMeanwhileIsNeverReplaced) {
    e2e::TempDir dir;
    host::TempFile temp;
    ASSERT_FALSE(temp.create(dir / "A.000"));
    ASSERT_EQ(temp.file().write("new", 3), 3u);
    // Another run's garbage file appears under the name first.
    fixture::write_file(dir / "A.000", fixture::bytes_of("other"));
    EXPECT_EQ(temp.commit_new(dir / "A.000"), host::error_exists());
    EXPECT_EQ(fixture::read_file(dir / "A.000"), fixture::bytes_of("other"));
    // The refused commit leaves the temporary file usable, so the caller can try the next number
    // with the same contents.
    EXPECT_FALSE(temp.commit_new(dir / "A.001"));
    EXPECT_EQ(fixture::read_file(dir / "A.001"), fixture::bytes_of("new"));
    // The exact listing also shows that the temporary name is gone after the commit.
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"A.000", "A.001"}));
}

}  // namespace
