// The promise at its edges, end to end: special files that must never make
// a run wait, a lock held for ever, a run ended by a signal, a file's own
// time put back to the nanosecond in zones with summer time.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Member;

Member member(int level, const std::string& name) {
    Member m;
    m.level = level;
    m.name = name;
    m.method = "-lh5-";
    m.data = fixture::bytes_of("member data\n");
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, 20, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

Archive two_members() { return Archive{{member(0, "A.TXT"), member(2, "B.TXT")}}; }

const std::string neither = "\t : ディレクトリでも正規ファイルでもないので無視します。\n";

class Edges : public ::testing::Test {
protected:
    e2e::TempDir dir;

    e2e::Result run(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) {
        e2e::Run r;
        r.args = args;
        r.env = env;
        // A run that waits for a FIFO would hang: the guard ends it.
        r.timeout_seconds = 20;
        return e2e::run(r, dir);
    }

    /// The names in the directory that a run leaves behind it.
    std::vector<std::string> leftovers() {
        std::vector<std::string> found;
        for (const std::string& name : e2e::list_dir(dir.path()))
            if (name.find(".stamper-") != std::string::npos) found.push_back(name);
        return found;
    }
};

TEST_F(Edges, SpecialFilesAreIgnoredWithoutWaiting) {
    ASSERT_EQ(e2e::shell("mkfifo P.LZH Q.EXE sfx.LZH", dir.path()).status, 0);
    fixture::write_file(dir / "sfx.exe", fixture::Sfx{}.bytes(two_members()));
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"-v", "-v", "P"}, "P.LZH"},
        {{"-v", "-v", "-S", "P.LZH"}, "P.LZH"},
        {{"-v", "-v", "-a", "x", "-b", "y", "P"}, "P.LZH"},
        {{"-v", "-v", "-s", "Q"}, "Q.EXE"},
        {{"-v", "-v", "-s", "-f", "sfx.exe"}, "sfx.LZH"},
    };
    for (const auto& c : cases) {
        const e2e::Result r = run(c.args);
        EXPECT_NE(r.status, -1) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find("stamper: " + c.named + neither), std::string::npos)
            << c.args.back() << ": " << r.err;
    }
    EXPECT_FALSE(e2e::exists(dir / "sfx.LZH.BAK"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Edges, ALockHeldForEverEndsTheWaitWithAFailure) {
    fixture::write_file(dir / "A.LZH", two_members().bytes());
    e2e::set_mtime(dir / "A.LZH", 1000000000);
    host::File holder;
    ASSERT_FALSE(holder.open((dir / "A.LZH").c_str(), host::Mode::read));
    ASSERT_FALSE(holder.lock(0, nullptr));
    const e2e::Result r = run({"--lock-wait=1", "-t", "A.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "stamper: A.LZH\t : 他の実行がこの書庫を処理中なので待ちます。\n"
              "stamper: A.LZH\t : 他の実行が 1 秒間書庫のロックを保持したので、あきらめました。\n");
    EXPECT_EQ(fixture::read_file(dir / "A.LZH"), two_members().bytes());
    // Quiet runs wait without a word; a bad wait is a usage error.
    EXPECT_EQ(run({"-q", "--lock-wait=0", "A.LZH"}).err, "");
    const e2e::Result bad = run({"--lock-wait=soon", "A.LZH"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--lock-wait=soon: 0 から 86400 までの秒数ではありません。"),
              std::string::npos)
        << bad.err;
}

TEST_F(Edges, ATerminatedRunLeavesEverythingAsItWasAndEndsByItsSignal) {
    // The overwrite question of the backup holds the run while the signal
    // comes; standard input is a FIFO the shell keeps open.
    Archive garbage = two_members();
    garbage.garbage = fixture::Bytes(300, 0x1A);
    fixture::write_file(dir / "A.LZH", garbage.bytes());
    fixture::write_file(dir / "A.BAK", fixture::bytes_of("older"));
    for (const char* signal : {"TERM", "INT", "HUP"}) {
        // A job of a shell script starts with SIGINT ignored (and a signal
        // ignored at start stays so): env gives the program the defaults.
        // A watchdog ends a run that would not stop.
        const std::string script =
            "mkfifo in && (exec 3<>in; env --default-signal=INT,TERM,HUP \"" + e2e::binary() +
            "\" -S -m -p A.LZH <in 2>err & pid=$!; (sleep 20; kill -9 $pid) >/dev/null 2>&1 & dog=$!; "
            "for i in $(seq 400); do grep -q 'Y / Other' err 2>/dev/null && break; sleep 0.05; done; "
            "kill -" +
            std::string(signal) + " $pid; wait $pid; echo status $?; kill $dog); rm -f in err";
        const e2e::Result r = e2e::shell(script, dir.path());
        const int number = std::string(signal) == "TERM"  ? 15
                           : std::string(signal) == "INT" ? 2
                                                          : 1;
        EXPECT_NE(r.out.find("status " + std::to_string(128 + number)), std::string::npos)
            << signal << ": " << r.out << r.err;
        EXPECT_EQ(fixture::read_file(dir / "A.LZH"), garbage.bytes()) << signal;
        EXPECT_EQ(fixture::read_file(dir / "A.BAK"), fixture::bytes_of("older")) << signal;
        EXPECT_FALSE(e2e::exists(dir / "A.000")) << signal;
        EXPECT_TRUE(leftovers().empty()) << signal;
    }
}

/// The modification time with its nanoseconds.
std::pair<int64_t, int64_t> exact_time(const std::string& path) {
    host::FileStatus s;
    EXPECT_FALSE(host::stat(path.c_str(), s));
    return {s.mtime, s.mtime_nsec};
}

void set_exact_time(const std::string& path, int64_t seconds, int64_t nanoseconds) {
    host::FileStatus s;
    s.atime = s.mtime = seconds;
    s.atime_nsec = s.mtime_nsec = nanoseconds;
    ASSERT_FALSE(host::set_file_times(path.c_str(), s));
}

TEST_F(Edges, AFilesOwnTimeComesBackExactlyInRepeatedHours) {
    // The first of two clock times that the zone's change of offset shows
    // twice (an odd second and nanoseconds besides): a round trip through
    // local time would move it.
    const struct {
        const char* zone;
        int64_t time;
    } cases[] = {
        {"Europe/London", 1698537600 + 1807},       // 2023-10-29 01:30:07 BST
        {"Australia/Lord_Howe", 1680359400 + 607},  // 2023-04-02 01:40:07 +11
        {"America/Caracas", 1197181800 + 607},      // 2007-12-09 02:40:07 -04
        {"America/Sao_Paulo", 1518915600 + 607},    // 2018-02-17 23:10:07 -02
        {"Asia/Tehran", 1632249000 + 607},          // 2021-09-21 23:10:07 +04:30
        {"Pacific/Chatham", 1680354000 + 607},      // 2023-04-02 02:55:07 +13:45
        {"Africa/Casablanca", 1679187600 + 607},    // 2023-03-19 02:10:07 +01
    };
    Archive faulty = two_members();
    faulty.members[0].bad_checksum = true;
    for (const auto& c : cases) {
        const std::map<std::string, std::string> zone = {{"TZ", c.zone}};
        fixture::write_file(dir / "A.LZH", two_members().bytes());
        set_exact_time(dir / "A.LZH", c.time, 123456789);
        EXPECT_EQ(run({"-t", "A.LZH"}, zone).status, 0) << c.zone;
        EXPECT_EQ(exact_time(dir / "A.LZH"), std::make_pair(c.time, int64_t(123456789))) << c.zone;
        // A checksum mended under -S -n: written, and the time put back.
        fixture::write_file(dir / "G.LZH", faulty.bytes());
        set_exact_time(dir / "G.LZH", c.time, 987654321);
        EXPECT_EQ(run({"-S", "-n", "G.LZH"}, zone).status, 0) << c.zone;
        EXPECT_NE(fixture::read_file(dir / "G.LZH"), faulty.bytes()) << c.zone;
        EXPECT_EQ(exact_time(dir / "G.LZH"), std::make_pair(c.time, int64_t(987654321))) << c.zone;
    }
}

TEST_F(Edges, FilesMadeFromAnArchiveKeepItsOwnTimeExactly) {
    // The -m backup, the renamed archive and the archive without its Mac
    // header are the archive as it was, or with the change asked for: each
    // keeps the archive's own time, odd second and nanoseconds, in the
    // repeated hour of a zone.
    const std::map<std::string, std::string> zone = {{"TZ", "Europe/London"}};
    const std::pair<int64_t, int64_t> own = {1698537600 + 1807, 123456789};
    Archive dirty = two_members();
    dirty.garbage = fixture::bytes_of("garbage");
    Archive mac = two_members();
    mac.mac_header = true;
    const struct {
        Archive archive;
        std::vector<std::string> args;
        std::vector<std::string> made;
    } cases[] = {
        {dirty, {"-S", "-m", "-n", "A.LZH"}, {"A.LZH", "A.BAK"}},
        {two_members(), {"-f", "-a", "A.TXT", "-b", "C.TXT", "A.LZH"}, {"A.LZH", "A.BAK"}},
        {mac, {"-S", "-n", "A.LZH"}, {"A.LZH", "A.MAC"}},
    };
    for (const auto& c : cases) {
        for (const std::string& name : e2e::list_dir(dir.path())) std::remove((dir / name).c_str());
        fixture::write_file(dir / "A.LZH", c.archive.bytes());
        set_exact_time(dir / "A.LZH", own.first, own.second);
        const e2e::Result r = run(c.args, zone);
        EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
        EXPECT_NE(fixture::read_file(dir / "A.LZH"), c.archive.bytes()) << c.args[0];
        for (const std::string& name : c.made)
            EXPECT_EQ(exact_time(dir / name), own) << c.args[0] << " " << name;
    }
}

}  // namespace
