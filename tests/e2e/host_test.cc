// The program on a POSIX host, end to end: time zones with summer time,
// read-only archives and other users' files, the permissions of the files
// it writes, symbolic links, the -R walk over links, and the promise that a
// run which fails for a reason in the archive, or is only asked to check,
// leaves the archive as it was.
#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "system_text.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// The stamp must be in the unit the level stores: a DOS date and time for levels 0 and 1, seconds
// since 1970 for level 2. The function does not convert, so callers choose by level, as in the
// time zone test below.
Member member(int level, const std::string& name, uint32_t stamp) {
    Member m;
    m.level = level;
    m.name = name;
    m.method = "-lh5-";
    m.stamp = stamp;
    m.data = fixture::bytes_of("member data\n");
    return m;
}

// Archives are put into the fixture's work directory, the program is run there, and then bytes,
// times, modes and directory listings are compared. An archive put without a time of its own
// starts at 1000000000, so a test can tell an untouched file from one the program has stamped.
class Host : public e2e::WorkDir {
protected:
    /// Runs as a user without privileges (from root), in a directory open to it.
    e2e::Result run_unprivileged(std::vector<std::string> args) {
        // The work directory has to be opened before the run, since the other user could not reach
        // the archives through a directory closed to everyone but its owner.
        e2e::open_for_all(dir.path());
        return run(std::move(args),
                   {.user = e2e::unprivileged_user(), .group = e2e::unprivileged_group()});
    }
};

// ------------------------------------------------------------ time zones

TEST_F(Host, SummerAndWinterTimeInRealZones) {
    // The two months fall on either side of the summer time change. Noon on 15 July is 11:00 UTC
    // in London and 16:00 UTC in New York; noon on 15 January is 12:00 and 17:00 UTC. An offset
    // taken from the current date instead of the stamped one would be an hour off in one of the
    // months.
    struct Zone {
        const char* zone;
        int month;
    };
    const Zone zones[] = {{"Europe/London", 7},
                          {"Europe/London", 1},
                          {"America/New_York", 7},
                          {"America/New_York", 1}};
    for (const Zone& z : zones) {
        const std::map<std::string, std::string> env = {{"TZ", z.zone}};
        // 2003-MM-15 12:00:00 on the zone's clock.
        const int64_t noon = e2e::local_time_in(z.zone, 2003, z.month, 15, 12, 0, 0);
        // A DOS stamp is a bare clock reading, so this value does not depend on the zone, while
        // noon above does. The program has to apply TZ to get from one to the other.
        const uint32_t dos_noon = fixture::dos_stamp(2003, z.month, 15, 12, 0, 0);
        for (int level = 0; level <= 2; ++level) {
            const std::string what = std::string(z.zone) + " month " + std::to_string(z.month) +
                                     " level " + std::to_string(level);
            // Level 2 stores the instant itself and needs no zone, so it must lead to the same
            // archive time as the clock reading in levels 0 and 1.
            const uint32_t stamp = level == 2 ? uint32_t(noon) : dos_noon;
            const Bytes stamped = Archive{{member(level, "A.TXT", stamp)}}.bytes();
            // Built like the stamped archive except for the stamp, so comparing whole files below
            // also shows that -t changes nothing beyond the stamp and what the header derives from
            // it.
            const Bytes unstamped =
                Archive{{member(level, "A.TXT", level == 2 ? 1u : 0x21u)}}.bytes();

            // The archive gets the member's time, and keeps it run after run.
            put("A.LZH", stamped);
            EXPECT_EQ(run({"A.LZH"}, {.env = env}).status, 0) << what;
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), noon) << what;
            // The second run reads back the time the first one set. If the two directions of the
            // conversion disagreed about summer time, it would report another change here instead
            // of saying that none is needed.
            e2e::Result again = run({"-v", "A.LZH"}, {.env = env});
            EXPECT_EQ(again.out, "stamper: A.LZH\t : タイムスタンプの変更は不必要です。\n") << what;
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), noon) << what;

            // -t: the member gets the archive's clock time.
            put("A.LZH", unstamped, noon);
            // The archive was put with noon as its own time, so here the time flows from file to
            // member, the reverse of the default operation above.
            EXPECT_EQ(run({"-t", "A.LZH"}, {.env = env}).status, 0) << what;
            EXPECT_EQ(get("A.LZH"), stamped) << what;
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), noon) << what;

            // -tSTAMP: the stamp is a clock time of the zone.
            put("A.LZH", unstamped);
            // Gives -t200307151200 or -t200301151200: year, month, day, hour and minute, without
            // seconds. Only months 7 and 1 are spelled correctly; another month added to the table
            // would come out as 01.
            const std::string stamp_word = "-t2003" + std::string(z.month == 7 ? "07" : "01") +
                                           "151200";
            EXPECT_EQ(run({stamp_word, "A.LZH"}, {.env = env}).status, 0) << what;
            // With an explicit stamp both sides change: the archive, put with its default time,
            // moves to noon, and the member inside gets the same moment.
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), noon) << what;
            EXPECT_EQ(get("A.LZH"), stamped) << what;
        }
    }
}

TEST_F(Host, TheHostsOwnZoneWhenTzIsUnset) {
    // The expected time is worked out on the same machine that runs the program, so the test does
    // not depend on which zone that machine is set to.
    const int64_t five = e2e::local_time_in("", 2003, 7, 15, 5, 0, 0);
    put("A.LZH", Archive{{member(0, "A.TXT", fixture::dos_stamp(2003, 7, 15, 5, 0, 0))}}.bytes());
    e2e::Run r;
    r.args = {"A.LZH"};
    r.unset = {"TZ"};
    EXPECT_EQ(e2e::run(r, dir).status, 0);
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), five);
}

TEST_F(Host, YearsBeyondTheDosRangeAreHeld) {
    // 2110-06-01 12:00:00 UTC, past both the DOS years and 32-bit seconds.
    const int64_t late = e2e::local_time_in("UTC0", 2110, 6, 1, 12, 0, 0);
    const std::map<std::string, std::string> utc = {{"TZ", "UTC0"}};
    Archive before{{member(0, "A.TXT", 0x21), member(1, "B.TXT", 0x21), member(2, "C.TXT", 1)}};
    // A copy of the input in which just the three stamps are replaced, so the comparison below
    // covers every other byte as well.
    Archive after = before;
    // The DOS year is seven bits counted from 1980, which ends at 2107. The year 2110 is held
    // there while month, day and clock time stay as they are.
    after.members[0].stamp = after.members[1].stamp = fixture::dos_stamp(2107, 6, 1, 12, 0, 0);
    // Unsigned 32-bit seconds run out in February 2106, so the level 2 member gets the largest
    // value instead of one that has wrapped round to an early date.
    after.members[2].stamp = 0xFFFFFFFF;
    put("A.LZH", before.bytes(), late);
    EXPECT_EQ(run({"-t", "A.LZH"}, {.env = utc}).status, 0);
    EXPECT_EQ(get("A.LZH"), after.bytes());
    // The archive keeps its own time, which the members could not hold.
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), late);
}

// ---------------------------------------------------------- permissions

TEST_F(Host, ReadOnlyArchiveOfItsOwnerGetsItsTime) {
    const std::string path = put(
        "A.LZH", Archive{{member(0, "A.TXT", fixture::dos_stamp(1995, 3, 4, 5, 6, 8))}}.bytes());
    // Setting explicit file times takes ownership, not write permission, so mode 0444 must not
    // stop the owner. The program would fail here if it insisted on opening the archive for
    // writing first.
    ASSERT_TRUE(e2e::set_mode(path, 0444));
    // Run from root, the file just made belongs to root, and the unprivileged run would then meet
    // the refusal tested in AnotherUsersArchiveIsAFailure. Handing the file over makes that user
    // its owner.
    if (e2e::running_as_root()) {
        ASSERT_TRUE(e2e::give_to(path, e2e::unprivileged_user(), e2e::unprivileged_group()));
    }
    const e2e::Result r = run_unprivileged({"-v", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stamper: A.LZH\t : タイムスタンプを変更しました。\n");
    // The seconds are even because a DOS stamp counts in steps of two; an odd value could not come
    // back exactly.
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 3, 4, 5, 6, 8));
}

// A build tree the test user cannot enter (a clone in root's home, mode
// 0700): the runs as that user get a copy of the program, with its
// catalogs, where the user can reach it.
TEST_F(Host, ARunAsAnotherUserReachesTheProgramFromAClosedTree) {
    if (!e2e::running_as_root()) GTEST_SKIP() << "needs root to run as another user";
    e2e::TempDir closed;  // mode 0700, root's
    ASSERT_TRUE(e2e::make_dir(closed / "build"));
    const std::string program = closed / "build/stamper";
    // The locale directory is copied next to the program, matching its place beside the original
    // binary. The Japanese message expected below depends on the catalogs being reachable as well
    // as the executable.
    ASSERT_EQ(e2e::shell("cp '" + e2e::binary() + "' '" + program + "' && cp -r \"$(dirname '" +
                             e2e::binary() + "')/locale\" '" + closed.path() + "/build/locale'",
                         dir.path())
                  .status,
              0);
    const std::string path = put(
        "A.LZH", Archive{{member(0, "A.TXT", fixture::dos_stamp(1995, 3, 4, 5, 6, 8))}}.bytes());
    // Just the archive changes hands. The program and its catalogs stay in root's closed
    // directory, which the user cannot enter.
    ASSERT_TRUE(e2e::give_to(path, e2e::unprivileged_user(), e2e::unprivileged_group()));
    e2e::open_for_all(dir.path());
    e2e::Run r;
    r.args = {"-v", "A.LZH"};
    r.executable = program;
    r.program = "stamper";
    r.user = e2e::unprivileged_user();
    r.group = e2e::unprivileged_group();
    const e2e::Result result = e2e::run(r, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "stamper: A.LZH\t : タイムスタンプを変更しました。\n");
    EXPECT_EQ(e2e::mtime(path), e2e::jst(1995, 3, 4, 5, 6, 8));
}

TEST_F(Host, AnotherUsersArchiveIsAFailure) {
    if (!e2e::running_as_root()) {
        GTEST_SKIP() << "needs root to run as another user than the file's";
    }
    const Bytes bytes =
        Archive{{member(0, "A.TXT", fixture::dos_stamp(1995, 3, 4, 5, 6, 8))}}.bytes();
    // The archive is deliberately not given to the unprivileged user, unlike in the read-only
    // test. Since neither run may alter it, one put serves both passes of the loop.
    const std::string path = put("A.LZH", bytes);
    // The default operation, and -tSTAMP, which ends before the edit pass.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"A.LZH"}, std::vector<std::string>{"-t9601020304", "A.LZH"}}) {
        const e2e::Result r = run_unprivileged(args);
        EXPECT_EQ(r.status, 1) << args[0];
        // Two lines are expected for one failure: first the system's own text for EPERM, then the
        // program's message in its own words.
        EXPECT_EQ(r.err, "utime : A.LZH: " + e2e::system_text(EPERM) +
                             "\n"
                             "stamper: utime(): A.LZH: アクセスが拒否されました\n")
            << args[0];
        // For -t9601020304 this matters most: the stamp must not reach the member when the
        // archive's own time could not be set.
        EXPECT_EQ(fixture::read_file(path), bytes);
        EXPECT_EQ(e2e::mtime(path), 1000000000);
    }
}

TEST_F(Host, ADirectoryWithoutWritePermissionFailsCleanly) {
    if (!e2e::running_as_root()) {
        GTEST_SKIP() << "needs root to make a directory the test user cannot write";
    }
    ASSERT_TRUE(e2e::make_dir(dir / "ro"));
    const Bytes bytes = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    fixture::write_file(dir / "ro/A.LZH", bytes);
    // The user owns the archive and could write to it; what stands in the way is the directory,
    // which lets no new file be created beside it.
    ASSERT_TRUE(
        e2e::give_to(dir / "ro/A.LZH", e2e::unprivileged_user(), e2e::unprivileged_group()));
    ASSERT_TRUE(e2e::set_mode(dir / "ro", 0555));
    const e2e::Result r = run_unprivileged({"-a", "readme.txt", "-b", "NEW.TXT", "ro/A.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stamper: fopen(): ro/A.LZH: アクセスが拒否されました\n");
    EXPECT_EQ(fixture::read_file(dir / "ro/A.LZH"), bytes);
    // Neither a half-written file nor a backup may remain after the refusal.
    EXPECT_EQ(e2e::list_dir(dir / "ro"), std::vector<std::string>{"A.LZH"});
}

TEST_F(Host, FilesMadeFromAnArchiveGetItsPermissionsAndOwner) {
    Archive garbage{{member(0, "readme.txt", 0x21), member(2, "b.c", 1)}};
    // The garbage after the end mark gives -p something to save as M.000, and the Mac header added
    // to the copy below gives M.MAC. Without them those two files would not be made.
    garbage.garbage = Bytes(200, 0x1A);
    Archive mac = garbage;
    mac.mac_header = true;
    put("A.LZH", garbage.bytes());
    put("M.LZH", mac.bytes());
    put("S.EXE", fixture::Sfx{}.bytes(garbage));
    for (const char* name : {"A.LZH", "M.LZH"}) ASSERT_TRUE(e2e::set_mode(dir / name, 0600));
    // A different mode from the 0600 of the others, so that a fixed mode for new files could not
    // pass for one taken from the source.
    ASSERT_TRUE(e2e::set_mode(dir / "S.EXE", 0640));
    const bool root = e2e::running_as_root();
    if (root) {
        // The program itself still runs as root in this test, so files it creates would belong to
        // root unless it passes the archive's owner on. Only root can set this up, hence the
        // condition.
        ASSERT_TRUE(
            e2e::give_to(dir / "A.LZH", e2e::unprivileged_user(), e2e::unprivileged_group()));
    }

    EXPECT_EQ(run({"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH"}).status, 0);
    EXPECT_EQ(run({"-S", "-m", "-p", "M.LZH"}).status, 0);
    EXPECT_EQ(run({"-s", "S.EXE"}).status, 0);
    const struct {
        const char* name;
        int mode;
    } files[] = {
        {"A.LZH", 0600}, {"A.BAK", 0600}, {"M.LZH", 0600}, {"M.MAC", 0600},
        {"M.BAK", 0600}, {"M.000", 0600}, {"S.LZH", 0640},
    };
    for (const auto& f : files) EXPECT_EQ(e2e::mode_of(dir / f.name), f.mode) << f.name;
    if (root) {
        EXPECT_EQ(e2e::owner_of(dir / "A.LZH"), e2e::unprivileged_user());
        EXPECT_EQ(e2e::owner_of(dir / "A.BAK"), e2e::unprivileged_user());
    }
}

// -------------------------------------------------------------- console

TEST_F(Host, EachLineOfAPipeAnswersOneQuestion) {
    // Both archives already have a .BAK file, so each rename has to ask before replacing it: two
    // questions in one run, answered from the same input.
    const Bytes a = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    for (const char* name : {"A", "B"}) {
        put(std::string(name) + ".LZH", a);
        put(std::string(name) + ".BAK", fixture::bytes_of("older"));
    }
    // As `yes | stamper ...` gives them.
    e2e::Result r = run({"-a", "readme.txt", "-b", "N.TXT", "A.LZH", "B.LZH"},
                        {.input = "y\ny\ny\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The questions go to standard error, leaving standard output empty for whatever reads it.
    EXPECT_EQ(r.out, "");
    // Each answer beside its question.
    const std::string answered = "上書きしてもよろしいですか？ [Y / Other] y\n";
    const size_t first = r.err.find(answered);
    ASSERT_NE(first, std::string::npos) << r.err;
    // The search starts one past the first hit, so a single answered question cannot satisfy both
    // checks.
    EXPECT_NE(r.err.find(answered, first + 1), std::string::npos) << r.err;
    EXPECT_EQ(get("A.BAK"), a);
    EXPECT_EQ(get("B.BAK"), a);
    // At the end of the input the answer is no.
    for (const char* name : {"A", "B"}) {
        put(std::string(name) + ".LZH", a);
        put(std::string(name) + ".BAK", fixture::bytes_of("older"));
    }
    // One line for two questions: "yes" is accepted for A, then the input is at its end when B
    // asks. A's backup is replaced, B is skipped, and the status becomes 3.
    r = run({"-a", "readme.txt", "-b", "N.TXT", "A.LZH", "B.LZH"}, {.input = "yes\n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(get("A.BAK"), a);
    EXPECT_EQ(get("B.BAK"), fixture::bytes_of("older"));
    EXPECT_NE(r.err.find("stamper: B.LZH\t : スキップします。\n"), std::string::npos) << r.err;
}

// --------------------------------------------------------------- links

TEST_F(Host, AnArchiveThatIsALinkIsFollowedForEveryOperation) {
    ASSERT_TRUE(e2e::make_dir(dir / "real"));
    Archive a{{member(0, "readme.txt", 0x21), member(1, "notes.txt", 0x21)}};
    Archive mac = a;
    mac.mac_header = true;
    put("real/A.LZH", a.bytes());
    put("real/M.LZH", mac.bytes());
    // The target is read relative to the directory holding the link, so this leads to real/A.LZH
    // in the work directory.
    ASSERT_TRUE(e2e::make_symlink("real/A.LZH", dir / "L.LZH"));
    ASSERT_TRUE(e2e::make_symlink("real/M.LZH", dir / "N.LZH"));

    e2e::Result r = run({"-a", "readme.txt", "-b", "NEW.TXT", "L.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"-S", "N.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The name is given without its extension, so the lookup that adds ".LZH" has to find a link
    // too.
    r = run({"-c", "1", "L"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(e2e::is_symlink(dir / "L.LZH"));
    EXPECT_TRUE(e2e::is_symlink(dir / "N.LZH"));
    // The backup and the Mac copy appear beside the real archives. The next check shows that
    // nothing was added beside the links.
    EXPECT_EQ(e2e::list_dir(dir / "real"),
              (std::vector<std::string>{"A.BAK", "A.LZH", "M.LZH", "M.MAC"}));
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"L.LZH", "N.LZH", "real"}));
    // The state after two runs: the first turns readme.txt into NEW.TXT, and -c 1 then turns
    // notes.txt into NOTES.txt, leaving its extension as it was.
    Archive renamed{{member(0, "NEW.TXT", 0x21), member(1, "NOTES.txt", 0x21)}};
    EXPECT_EQ(get("real/A.LZH"), renamed.bytes());
    // Still the archive from before the first run: the later -c run has not replaced the backup
    // with the renamed version.
    EXPECT_EQ(get("real/A.BAK"), a.bytes());
    EXPECT_EQ(get("real/M.LZH"), a.bytes());
    EXPECT_EQ(get("real/M.MAC"), mac.bytes());
}

TEST_F(Host, RecursionVisitsEveryArchiveOnceWhateverTheLinks) {
    const Bytes original = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    ASSERT_TRUE(e2e::make_dir(dir / "t"));
    ASSERT_TRUE(e2e::make_dir(dir / "t/a"));
    ASSERT_TRUE(e2e::make_dir(dir / "t/b"));
    put("t/a/S.LZH", original);
    // Resolved from t/a this leads back to t, a cycle that would keep a walk following directory
    // links from ending. The two links below give second routes to the same archive, one through a
    // directory and one to the file itself.
    ASSERT_TRUE(e2e::make_symlink("..", dir / "t/a/up"));
    ASSERT_TRUE(e2e::make_symlink("../a", dir / "t/b/again"));
    ASSERT_TRUE(e2e::make_symlink("../a/S.LZH", dir / "t/b/link.lzh"));
    const e2e::Result r = run({"-f", "-R", "-a", "readme.txt", "-b", "NEW.TXT", "t"});
    // S.LZH is renamed once, and its backup is no part of the walk.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("t/a/S.LZH"), Archive{{member(0, "NEW.TXT", 0x21)}}.bytes());
    EXPECT_EQ(get("t/a/S.BAK"), original);
    const e2e::Result told = run({"-vv", "-R", "t"});
    EXPECT_NE(told.err.find("t/a/up\t : ディレクトリへのシンボリックリンクなので無視します。\n"),
              std::string::npos)
        << told.err;
}

// ------------------------------------------- nothing changed on failure

TEST_F(Host, ACutShortArchiveSaysSoAndIsLeftAsItWas) {
    Member big = member(1, "big.txt", 0x21);
    // The data is long enough that losing the last 100 bytes still ends inside it, with both
    // headers complete.
    big.data = Bytes(5000, 'b');
    const Bytes whole = Archive{{member(0, "readme.txt", 0x21), big}}.bytes();
    // Cut inside the second member's data, and inside its header.
    for (size_t cut : {whole.size() - 100, size_t(60)}) {
        const Bytes cut_short(whole.begin(), whole.begin() + long(cut));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"A.LZH"},
              {"-t", "A.LZH"},
              {"-c", "1", "A.LZH"},
              {"-S", "A.LZH"},
              {"-a", "readme.txt", "-b", "N.TXT", "A.LZH"}}) {
            // Put afresh for each operation, so one that did damage the file or its time cannot
            // spoil the checks of the next.
            put("A.LZH", cut_short);
            const e2e::Result r = run(args);
            EXPECT_EQ(r.status, 1) << args[0] << " " << cut;
            EXPECT_EQ(r.err, "stamper: A.LZH\t : 書庫が途中で切れています。\n")
                << args[0] << " " << cut;
            EXPECT_EQ(get("A.LZH"), cut_short) << args[0];
            EXPECT_EQ(e2e::mtime(dir / "A.LZH"), 1000000000) << args[0];
            EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"A.LZH"}) << args[0];
        }
    }
}

TEST_F(Host, APassThatStopsClaimsNoRepair) {
    // A wrong checksum the pass can repair comes first, and the cut comes in the second member.
    // The repair is therefore already known when the pass has to give up.
    Member bad = member(0, "readme.txt", 0x21);
    bad.bad_checksum = true;
    Member big = member(1, "big.txt", 0x21);
    big.data = Bytes(2000, 'b');
    Bytes bytes = Archive{{bad, big}}.bytes();
    bytes.resize(bytes.size() - 100);
    put("A.LZH", bytes);
    // The high verbosity is what would bring out a repair message; at a quiet level its absence
    // would prove nothing.
    const e2e::Result r = run({"-vvv", "-S", "A.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("訂正しました"), std::string::npos) << r.out;
    EXPECT_EQ(get("A.LZH"), bytes);
}

TEST_F(Host, CheckingOnlyWritesNothingAndReportsWrongHeaders) {
    Member l0 = member(0, "readme.txt", 0x21);
    l0.bad_checksum = true;
    Member l2 = member(2, "main.c", 1);
    l2.bad_header_crc = true;
    Archive a{{l0, member(1, "ok.txt", 0x21), l2}};
    a.garbage = Bytes(64, 0x1A);
    const std::string path = put("A.LZH", a.bytes());
    // For a user other than root, the mode also makes an attempt to open the archive for writing
    // fail, so checking has to manage with reading.
    ASSERT_TRUE(e2e::set_mode(path, 0444));
    // -e turns the pass into a check even though -S and -t ask for changes: the findings are
    // printed, but neither stamps nor checksums nor the garbage are touched. The sound level 1
    // member is not mentioned.
    const e2e::Result r = run({"-S", "-e", "-t", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stamper: A.LZH\t : readme.txt のヘッダのチェックサムが正しくありません。\n"
              "stamper: A.LZH\t : main.c のヘッダ CRC が正しくありません。\n"
              "stamper: A.LZH\t : 末尾にゴミがあります。\n");
    EXPECT_EQ(get("A.LZH"), a.bytes());
    EXPECT_EQ(e2e::mtime(path), 1000000000);
    // The writing pass repairs them, and says so above verbosity 2.
    ASSERT_TRUE(e2e::set_mode(path, 0644));
    const e2e::Result repaired = run({"-vv", "-S", "A.LZH"});
    EXPECT_EQ(repaired.status, 0);
    EXPECT_NE(repaired.out.find("readme.txt のヘッダのチェックサムを訂正しました。"),
              std::string::npos);
    EXPECT_NE(repaired.out.find("main.c のヘッダ CRC を訂正しました。"), std::string::npos);
    // The same three members without the wrong values and without the 64 bytes of garbage, which
    // -S removes in the same pass.
    Archive fixed{
        {member(0, "readme.txt", 0x21), member(1, "ok.txt", 0x21), member(2, "main.c", 1)}};
    EXPECT_EQ(get("A.LZH"), fixed.bytes());
}

TEST_F(Host, HeadersTooManyToKeepInMemoryAreReadAgainForWriting) {
    // 9000 headers of about 40 bytes: more than the pass keeps from its
    // first reading, so it reads them again to write them.
    Archive before, after;
    for (int i = 0; i < 9000; ++i) {
        // Levels 0, 1 and 2 take turns, 3000 members each, so headers of different layouts follow
        // one another in the second reading. One byte of data per member keeps the file mostly
        // headers.
        Member m = member(i % 3, "F" + std::to_string(i) + ".TXT", i % 3 == 2 ? 1u : 0x21u);
        m.data = fixture::bytes_of("x");
        before.members.push_back(m);
        // The archive's default time, 1000000000, is 2001-09-09 01:46:40 UTC, or 10:46:40 in
        // Japan. The member was already copied into the first archive, so this stamp reaches just
        // the expected one.
        m.stamp = m.level == 2 ? uint32_t(1000000000) : fixture::dos_stamp(2001, 9, 9, 10, 46, 40);
        after.members.push_back(m);
    }
    put("A.LZH", before.bytes());
    const e2e::Result r = run({"-t", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("A.LZH"), after.bytes());
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), 1000000000);
}

TEST_F(Host, TheBackupIsTheArchiveBeforeTheRun) {
    Archive a{{member(0, "readme.txt", 0x21), member(2, "main.c", 1)}};
    a.garbage = Bytes(300, 0x1A);
    put("A.LZH", a.bytes());
    // Several changes are asked for in one run. The backup must hold the bytes from before the
    // first of them, garbage included, and not some state in between.
    EXPECT_EQ(run({"-S", "-m", "-t", "-c", "1", "A.LZH"}).status, 0);
    EXPECT_EQ(get("A.BAK"), a.bytes());
    EXPECT_EQ(e2e::mtime(dir / "A.BAK"), 1000000000);
    // Declining to replace an existing backup skips the archive (3).
    put("A.LZH", a.bytes());
    // A.BAK is still there from the run above, which is what makes the question come up.
    const e2e::Result r = run({"-S", "-m", "A.LZH"}, {.input = "n\n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(get("A.LZH"), a.bytes());
}

TEST_F(Host, TheMacFileIsTheFileAsItWas) {
    Archive a{{member(0, "readme.txt", 0x21), member(1, "notes.txt", 0x21)}};
    a.mac_header = true;
    a.garbage = Bytes(500, 0x1A);
    const Bytes input = a.bytes();
    // What -S should leave: the same members with the Mac header and the garbage gone.
    Archive plain = a;
    plain.mac_header = false;
    plain.garbage.clear();
    put("M.LZH", input);
    e2e::Result r = run({"-S", "-p", "M.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The .MAC file keeps the whole input, header and garbage included, although -p also saves the
    // garbage separately in M.000.
    EXPECT_EQ(get("M.MAC"), input);
    EXPECT_EQ(get("M.LZH"), plain.bytes());
    EXPECT_EQ(get("M.000"), a.garbage);
    // A declined conversion changes nothing.
    put("M.LZH", input);
    // Replaces the .MAC file of the first run with other content, so the check below can tell an
    // untouched file from one written again.
    fixture::write_file(dir / "M.MAC", fixture::bytes_of("older"));
    r = run({"-S", "M.LZH"}, {.input = "n\n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(get("M.LZH"), input);
    EXPECT_EQ(get("M.MAC"), fixture::bytes_of("older"));
    EXPECT_EQ(e2e::mtime(dir / "M.LZH"), 1000000000);
}

TEST_F(Host, AnArchiveWithoutEndMarkHasNoGarbage) {
    Archive a{{member(0, "readme.txt", 0x21), member(2, "main.c", 1)}};
    // The last member is followed directly by the end of the file, which has to count as a normal
    // end and not as an archive cut short.
    a.end_mark = false;
    put("A.LZH", a.bytes());
    e2e::Result r = run({"-vvv", "-S", "-n", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("stamper: A.LZH\t : ファイルエンドです。\n"), std::string::npos) << r.out;
    // No end mark is added: with nothing to correct, -S must leave the bytes alone.
    EXPECT_EQ(get("A.LZH"), a.bytes());
    // And a self-extracting file around such an archive converts.
    put("S.EXE", fixture::Sfx{}.bytes(a));
    r = run({"-s", "S.EXE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("S.LZH"), a.bytes());
}

TEST_F(Host, ErrorsWithoutAnMsDosTextShowTheSystemsText) {
    Member big = member(0, "readme.txt", 0x21);
    big.data = Bytes(100000, 'x');
    put("A.LZH", Archive{{big}}.bytes());
    e2e::Run r;
    r.args = {"-a", "readme.txt", "-b", "N.TXT", "A.LZH"};
    // The archive of over 100000 bytes is already on disk, put there without the limit. The limit
    // of 50000 applies to the program, whose new copy therefore fails partway through writing.
    r.file_size_limit = 50000;
    const e2e::Result result = e2e::run(r, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(": " + e2e::system_text(EFBIG) + "\n"), std::string::npos)
        << result.err;
    // The program's own wording for an unknown cause must not take the place of the system's text.
    EXPECT_EQ(result.err.find("原因不明"), std::string::npos) << result.err;
    // The partly written copy is gone and no backup has been left behind.
    EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"A.LZH"});
}

}  // namespace
