// Archives made by a real archiver get the newest member time as lhasa
// lists it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "run.h"

namespace {

TEST(TimeUpdateInterop, JlhaArchivesOfEveryLevel) {
    if (!e2e::have("jlha") || !e2e::have("lhasa")) GTEST_SKIP() << "jlha or lhasa missing";
    e2e::TempDir dir;
    e2e::shell("mkdir sub && printf 'one\\n' > a.txt && printf 'two two\\n' > sub/b.txt",
               dir.path());
    // Recent times, so that lhasa lists hours and minutes.
    int64_t newest = (int64_t(std::time(nullptr)) - 10 * 86400) / 2 * 2;
    e2e::set_mtime(dir / "a.txt", newest - 30 * 86400);
    e2e::set_mtime(dir / "sub/b.txt", newest);
    for (int level = 0; level <= 2; ++level) {
        std::string name = "t" + std::to_string(level) + ".lzh";
        e2e::Result made = e2e::shell(
            "jlha c" + std::to_string(level) + " " + name + " a.txt sub/b.txt", dir.path());
        ASSERT_EQ(made.status, 0) << made.out;
        e2e::set_mtime(dir / name, 1000000000);
        e2e::Result r = e2e::run({.args = {"-v", name}}, dir);
        EXPECT_EQ(r.status, 0) << level;
        EXPECT_EQ(r.out, "stamper: " + name + "\t : タイムスタンプを変更しました。\n");
        EXPECT_EQ(e2e::mtime(dir / name), newest) << level;
        // The newest stamp that lhasa lists is the file's time now.
        e2e::Result file_time = e2e::shell("TZ=JST-9 date -r " + name + " '+%b %e %H:%M'",
                                           dir.path());
        ASSERT_EQ(file_time.status, 0);
        std::string shown = file_time.out.substr(0, file_time.out.size() - 1);
        e2e::Result listed = e2e::shell("TZ=JST-9 lhasa v " + name + " | grep 'sub/b.txt'",
                                        dir.path());
        EXPECT_NE(listed.out.find(shown), std::string::npos) << listed.out << " / " << shown;
    }
}

}  // namespace
