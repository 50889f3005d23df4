// The header edit pass on archives made by jlha: after each operation the
// archive must still pass bsdtar (header checksums and CRCs) and lhasa (data
// CRCs), extract to the same bytes, and list the expected names and times.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Bytes;

// Set on every source file before archiving, so members an operation leaves alone must extract
// with this time. The seconds are even because level 0 and 1 headers hold DOS times, which count
// in steps of two seconds.
const int64_t source_time = e2e::jst(2001, 2, 3, 4, 5, 6);
const int64_t touch_time = e2e::jst(2010, 6, 7, 8, 9, 10);

/// One operation and what it should leave behind.
struct Operation {
    std::string name;
    std::vector<std::string> args;  ///< before the archive name
    // Chooses what is wrapped around jlha's archive before the run: nothing, a tail of garbage, or
    // a 128-byte header in front. The last two must come back byte for byte as jlha made them.
    enum Kind { in_place, garbage, mac } kind = in_place;
    bool touches = false;                               ///< members get touch_time
    bool stamp_argument = false;                        ///< the archive gets touch_time from -t
    // A name without an entry is expected to stay as it was.
    std::map<std::string, std::string> renamed;         ///< source name -> listed name
    // Looked up first at level 0; a name missing here still falls back to renamed, so a.txt
    // becomes A.txt at every level under -c 1.
    std::map<std::string, std::string> renamed_level0;  ///< overrides for level 0
};

// Sorted, so a comparison does not depend on the order of members in the listing.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) result.push_back(line);
    std::sort(result.begin(), result.end());
    return result;
}

class EditInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so nothing below needs to check
        // for the peers again.
        for (const char* peer : {"jlha", "lhasa", "bsdtar"})
            if (!e2e::have(peer)) GTEST_SKIP() << peer << " is not installed";
        ASSERT_TRUE(e2e::make_dir(dir / "src"));
        ASSERT_TRUE(e2e::make_dir(dir / "src/sub"));
        std::string text;
        for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of a.txt\n";
        files = {{"a.txt", fixture::bytes_of(text)},
                 {"x y+z.txt", fixture::bytes_of("q\x01\xF3z")},
                 {"sub/b.txt", fixture::bytes_of("small\n")}};
        for (const auto& [name, bytes] : files) {
            fixture::write_file(dir / ("src/" + name), bytes);
            // The time has to be set after the write, which would otherwise leave the present time
            // for jlha to record.
            e2e::set_mtime(dir / ("src/" + name), source_time);
        }
    }

    /// A jlha archive of the files: compressed, or stored with the
    /// directory as a member of its own.
    Bytes make_archive(int level, bool stored) {
        // Naming sub instead of sub/b.txt is what gives the stored archive its extra member sub/,
        // which check() then expects in the listing.
        const std::string command =
            stored ? "jlha cz" + std::to_string(level) + " ../made.lzh a.txt 'x y+z.txt' sub"
                   : "jlha c" + std::to_string(level) + " ../made.lzh a.txt 'x y+z.txt' sub/b.txt";
        // With the last archive gone, a jlha that fails cannot pass off the previous level's file
        // as its own result.
        e2e::shell("rm -f ../made.lzh", dir / "src");
        e2e::Result r = e2e::shell(command, dir / "src");
        EXPECT_EQ(r.status, 0) << command << r.err;
        return fixture::read_file(dir / "made.lzh");
    }

    /// The peers' view of A.LZH after an operation.
    void check(const Operation& op, int level, bool stored) {
        e2e::Result r = e2e::shell("bsdtar tf A.LZH", dir.path());
        EXPECT_EQ(r.status, 0) << "bsdtar: " << r.err;
        std::vector<std::string> expected;
        std::map<std::string, std::string> listed;  // listed name -> source name
        std::vector<std::string> names = {"a.txt", "x y+z.txt", "sub/b.txt"};
        if (stored) names.push_back("sub/");
        for (const std::string& name : names) {
            std::string now = name;
            // Under -c 1, sub/b.txt is expected as sub/B.txt at level 0 but as SUB/B.txt at levels
            // 1 and 2.
            if (level == 0 && op.renamed_level0.count(name)) {
                now = op.renamed_level0.at(name);
            } else if (op.renamed.count(name)) {
                now = op.renamed.at(name);
            }
            expected.push_back(now);
            // The directory is expected in the listing, but it has no bytes to compare after
            // extraction.
            if (name.back() != '/') listed[now] = name;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines(r.out), expected);

        r = e2e::shell("lhasa t A.LZH", dir.path());
        EXPECT_EQ(r.status, 0) << "lhasa t: " << r.out << r.err;

        // Starts from an empty directory, so a file extracted after an earlier operation cannot
        // stand in for one missing now.
        e2e::shell("rm -rf out && mkdir out", dir.path());
        r = e2e::shell("lhasa x ../A.LZH", dir / "out");
        EXPECT_EQ(r.status, 0) << "lhasa x: " << r.out << r.err;
        for (const auto& [now, source] : listed) {
            EXPECT_EQ(fixture::read_file(dir / ("out/" + now)), files.at(source)) << now;
            EXPECT_EQ(e2e::mtime(dir / ("out/" + now)), op.touches ? touch_time : source_time)
                << now;
        }
    }

    e2e::TempDir dir;
    std::map<std::string, Bytes> files;
};

// Runs seven operations on each of six archives (three levels, compressed or stored), every time
// from a fresh copy of what jlha made.
TEST_F(EditInterop, EveryOperationLeavesAnArchiveThePeersAccept) {
    const Bytes garbage(333, 0x1A);
    std::vector<Operation> ops(7);
    ops[0].name = "-t";
    ops[0].args = {"-t"};
    ops[0].touches = true;
    ops[1].name = "-tSTAMP";
    // Read as year 10, month 06, day 07, 08:09 and 10 seconds, which is touch_time.
    ops[1].args = {"-t1006070809.10"};
    ops[1].touches = ops[1].stamp_argument = true;
    ops[2].name = "-c 1";
    ops[2].args = {"-c", "1", "-n"};
    ops[2].renamed = {{"a.txt", "A.txt"},
                      {"x y+z.txt", "X Y+Z.txt"},
                      {"sub/b.txt", "SUB/B.txt"},
                      {"sub/", "SUB/"}};
    // Level 0 converts only the part after the last separator.
    ops[2].renamed_level0 = {{"sub/b.txt", "sub/B.txt"}, {"sub/", "sub/"}};
    ops[3].name = "-C 2";
    ops[3].args = {"-C", "2", "-n"};
    // Only this name holds a space or a plus sign, and it has no directory part, so level 0 needs
    // no override.
    ops[3].renamed = {{"x y+z.txt", "x_y_z.txt"}};
    ops[4].name = "-S";
    ops[4].args = {"-S", "-n"};
    ops[4].kind = Operation::garbage;
    ops[5].name = "-S -m -p";
    ops[5].args = {"-S", "-m", "-p", "-n"};
    ops[5].kind = Operation::garbage;
    ops[6].name = "Mac";
    ops[6].args = {"-S", "-n"};
    ops[6].kind = Operation::mac;

    for (int level : {0, 1, 2}) {
        for (bool stored : {false, true}) {
            const Bytes made = make_archive(level, stored);
            for (const Operation& op : ops) {
                SCOPED_TRACE("level " + std::to_string(level) +
                             (stored ? " stored, " : " compressed, ") + op.name);
                // Clears A.BAK, A.000 and A.MAC too, so the checks below see only what this run
                // wrote; made.lzh does not match the pattern.
                e2e::shell("rm -f A.*", dir.path());
                Bytes input = made;
                if (op.kind == Operation::garbage)
                    input.insert(input.end(), garbage.begin(), garbage.end());
                if (op.kind == Operation::mac) {
                    // Byte 1 holds the length of the name, 5 for A.LZH, and the name follows from
                    // byte 2; the rest stays zero.
                    Bytes header(128, 0);
                    header[1] = 5;
                    std::copy_n("A.LZH", 5, header.begin() + 2);
                    input.insert(input.begin(), header.begin(), header.end());
                }
                fixture::write_file(dir / "A.LZH", input);
                // Plain -t passes the archive's own time to the members, so the archive must start
                // at touch_time. With a stamp argument it starts at source_time, so touch_time can
                // only have come from the argument.
                e2e::set_mtime(dir / "A.LZH", op.stamp_argument ? source_time : touch_time);

                std::vector<std::string> args = op.args;
                args.push_back("A.LZH");
                e2e::Run run;
                run.args = args;
                e2e::Result r = e2e::run(run, dir);
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_EQ(r.err, "");
                // Holds for every operation: either the stamp set this time, or the run kept the
                // one given above.
                EXPECT_EQ(e2e::mtime(dir / "A.LZH"), touch_time);

                if (op.kind != Operation::in_place) {
                    // jlha's headers are right already: the archive comes back as made.
                    EXPECT_EQ(fixture::read_file(dir / "A.LZH"), made);
                }
                // Relies on -m being the second argument. The size test comes first because the -t
                // operations have one argument and no args[1].
                if (op.args.size() > 2 && op.args[1] == "-m") {
                    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), input);
                    EXPECT_EQ(fixture::read_file(dir / "A.000"), garbage);
                }
                if (op.kind == Operation::mac) {
                    EXPECT_EQ(fixture::read_file(dir / "A.MAC"), input);
                }
                check(op, level, stored);
            }
        }
    }
}

}  // namespace
