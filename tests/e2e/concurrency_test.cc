// Several runs on one archive at once: one writer at a time, so that every
// run's change is applied (or the run failed with a message) and every
// member is still there afterwards.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Member;

const int64_t archive_time = e2e::jst(2001, 2, 3, 4, 5, 6);

/// Forty members of all three levels, named f00.txt to f39.txt (F00.TXT
/// to F39.TXT when upper) but for the renamed ones, stamped in 1995 or,
/// when touched, with the archive's time.
Archive forty(const std::vector<std::pair<int, std::string>>& renamed, bool upper, bool touched) {
    Archive a;
    for (int i = 0; i < 40; ++i) {
        Member m;
        m.level = i % 3;
        m.method = "-lh5-";
        char name[16];
        std::snprintf(name, sizeof name, upper ? "F%02d.TXT" : "f%02d.txt", i);
        m.name = name;
        for (const auto& [index, new_name] : renamed)
            if (index == i) m.name = new_name;
        m.data = fixture::Bytes(100 + size_t(i) * 37, uint8_t('a' + i % 26));
        if (touched)
            m.stamp = m.level == 2 ? uint32_t(archive_time)
                                   : fixture::dos_stamp(2001, 2, 3, 4, 5, 6);
        else
            m.stamp = m.level == 2 ? uint32_t(e2e::jst(1995, 1, 1, 0, 0, 0))
                                   : fixture::dos_stamp(1995, 1, 1, 0, 0, 0);
        a.members.push_back(m);
    }
    return a;
}

TEST(Concurrency, EveryRunsChangeIsAppliedAndNoMemberLost) {
    const std::vector<std::vector<std::string>> jobs = {
        {"-f", "-a", "f05.txt", "-b", "R1.TXT", "A.LZH"},
        {"-f", "-a", "f07.txt", "-b", "R2.TXT", "A.LZH"},
        {"-t", "A.LZH"},
        {"-n", "-c", "3", "A.LZH"},
    };
    // Whatever the order, the end is the same: renamed, upper case, stamped.
    const fixture::Bytes expected = forty({{5, "R1.TXT"}, {7, "R2.TXT"}}, true, true).bytes();
    for (int round = 0; round < 12; ++round) {
        e2e::TempDir dir;
        fixture::write_file(dir / "A.LZH", forty({}, false, false).bytes());
        e2e::set_mtime(dir / "A.LZH", archive_time);
        std::vector<e2e::Result> results(jobs.size());
        std::vector<std::thread> threads;
        for (size_t j = 0; j < jobs.size(); ++j)
            threads.emplace_back([&, j] {
                e2e::Run r;
                r.args = jobs[j];
                results[j] = e2e::run(r, dir);
            });
        for (std::thread& t : threads) t.join();
        for (size_t j = 0; j < jobs.size(); ++j) {
            EXPECT_EQ(results[j].status, 0) << round << " " << jobs[j][0] << ": " << results[j].err;
            // A run that found another one at work said it waited, and nothing else.
            std::string err = results[j].err;
            const std::string waited =
                "stamper: A.LZH\t : 他の実行がこの書庫を処理中なので待ちます。\n";
            for (size_t at; (at = err.find(waited)) != std::string::npos;)
                err.erase(at, waited.size());
            EXPECT_EQ(err, "") << round;
        }
        EXPECT_EQ(fixture::read_file(dir / "A.LZH"), expected) << "round " << round;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), archive_time) << round;
        // The backup is a whole archive of forty members, one run earlier.
        const fixture::Bytes backup = fixture::read_file(dir / "A.BAK");
        EXPECT_GT(backup.size(), expected.size() - 50) << round;
        // Nothing is left beside them.
        EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"A.BAK", "A.LZH"})) << round;
    }
}

}  // namespace
