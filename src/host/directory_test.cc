// What a directory listing's stamp tells of the files listed: a file that
// nothing has changed since before the listing, and none that anything has
// changed after it began.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "lzh_builder.h"
#include "run.h"

namespace {

host::FileStatus status_of(const std::string& path) {
    host::FileStatus s;
    EXPECT_FALSE(host::stat(path.c_str(), s)) << path;
    return s;
}

/// Waits until the last change of the file lies clearly before anything
/// done from now on, by the file system's resolution.
void let_time_pass(const std::string& path) {
    const host::FileStatus s = status_of(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    while (s.ctime_nsec == 0 && host::now() <= s.ctime)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(ListingStamp, TellsAFileUnchangedSinceTheListingFromAnyChangedAfterIt) {
    e2e::TempDir dir;
    host::Directory directory;
    ASSERT_FALSE(directory.open(dir.path().c_str()));
    if (!directory.dates_changes())
        GTEST_SKIP() << "the file system does not date every change of a file (ctime)";
    const std::vector<std::string> changed = {"written", "timed",    "moded",   "linked",
                                              "moved",   "replaced", "unlinked"};
    for (const std::string& name : changed) fixture::write_file(dir / name, {1, 2, 3});
    fixture::write_file(dir / "kept", {1, 2, 3});
    fixture::write_file(dir / "new", {4, 5, 6});
    // Second names, to see the files whose names go.
    ASSERT_EQ(::link((dir / "replaced").c_str(), (dir / "replaced.keep").c_str()), 0);
    ASSERT_EQ(::link((dir / "unlinked").c_str(), (dir / "unlinked.keep").c_str()), 0);
    let_time_pass(dir / "unlinked");
    std::vector<host::Entry> entries;
    host::ListingStamp stamp;
    ASSERT_FALSE(directory.list(entries, &stamp));
    EXPECT_TRUE(stamp.predates(status_of(dir / "kept")));

    std::ofstream(dir / "written", std::ios::app) << "more";
    e2e::set_mtime(dir / "timed", 1000000000);
    ASSERT_EQ(::chmod((dir / "moded").c_str(), 0600), 0);
    ASSERT_EQ(::link((dir / "linked").c_str(), (dir / "linked.2").c_str()), 0);
    ASSERT_FALSE(host::rename((dir / "moved").c_str(), (dir / "moved.2").c_str()));
    ASSERT_FALSE(host::rename((dir / "new").c_str(), (dir / "replaced").c_str()));
    ASSERT_FALSE(host::remove((dir / "unlinked").c_str()));
    const std::vector<std::string> now_at = {"written", "timed",         "moded",        "linked",
                                             "moved.2", "replaced.keep", "unlinked.keep"};
    for (const std::string& name : now_at)
        EXPECT_FALSE(stamp.predates(status_of(dir / name))) << name;
    EXPECT_TRUE(stamp.predates(status_of(dir / "kept")));
    // A stamp never taken tells nothing.
    EXPECT_FALSE(host::ListingStamp().predates(status_of(dir / "kept")));
}

}  // namespace
