// Archives worked on side by side (-j): the same messages in the same order,
// the same questions in the same order, the same status and the same files
// as when they are worked on one after another.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

Member member(const std::string& name, uint32_t stamp) {
    Member m;
    m.level = 1;
    m.name = name;
    m.method = "-lh5-";
    m.stamp = stamp;
    m.data = fixture::bytes_of("member data of " + name + "\n");
    return m;
}

/// What a run left: every entry of the tree by its relative path, with its
/// bytes (a link: its target) and its modification time.
struct Entry {
    Bytes bytes;
    int64_t time = 0;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree snapshot(const std::string& root) {
    Tree tree;
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        const std::string name = path.substr(root.size() + 1);
        Entry& kept = tree[name];
        if (entry.is_symlink())
            kept.bytes = fixture::bytes_of(fs::read_symlink(entry.path()).string());
        else if (entry.is_regular_file())
            kept.bytes = fixture::read_file(path), kept.time = e2e::mtime(path);
        else
            kept.bytes = fixture::bytes_of("<directory>");
    }
    return tree;
}

/// Writes a file with a time of its own (the same in every tree built).
void put(const std::string& path, const Bytes& bytes, int64_t time) {
    fixture::write_file(path, bytes);
    e2e::set_mtime(path, time);
}

/// A tree of many archives in several directories: archives whose time is
/// changed and ones already right, garbage to strip (and a .BAK that is
/// there already, so that -m asks), two archives of one stem, a broken
/// archive, a file that is no archive, a Mac header, links, a directory
/// that cannot be read as it should.
void build_tree(const std::string& root) {
    ASSERT_TRUE(e2e::make_dir(root));
    uint32_t stamp = 0x1F795000;  // 1995-11-25 10:00:00
    for (int d = 0; d < 4; ++d) {
        const std::string dir = root + "/d" + std::to_string(d);
        ASSERT_TRUE(e2e::make_dir(dir));
        ASSERT_TRUE(e2e::make_dir(dir + "/sub"));
        for (int i = 0; i < 12; ++i) {
            stamp += 0x10000 + uint32_t(i * 0x800);
            Archive archive{{member("A" + std::to_string(i) + ".TXT", stamp),
                             member("B.TXT", stamp - 0x20000)}};
            if (i % 3 == 0) archive.garbage = fixture::bytes_of("garbage at the end\x1A");
            if (i == 5) archive.mac_header = true;
            const std::string name = "/ARC" + std::to_string(i) + (i % 2 ? ".LZH" : ".lzh");
            put(dir + name, archive.bytes(), 1000000000 + i);
            put(dir + "/sub" + name, archive.bytes(), 1000000000 + i);
        }
        // -m finds backups of its own there already and asks.
        put(dir + "/ARC0.BAK", fixture::bytes_of("an old backup\n"), 900000000);
        put(dir + "/sub/ARC6.BAK", fixture::bytes_of("an old backup\n"), 900000000);
        // Two archives of one stem share their backup's name.
        Archive twin{{member("T.TXT", stamp)}};
        twin.garbage = fixture::bytes_of("twin garbage");
        put(dir + "/TWIN.LZH", twin.bytes(), 900000000);
        put(dir + "/TWIN.LHA", twin.bytes(), 900000001);
        // A header to mend, a cut archive, and files that are no archives.
        Member broken = member("X.TXT", stamp);
        broken.bad_checksum = true;
        put(dir + "/MEND.LZH", Archive{{broken}}.bytes(), 900000000);
        Bytes cut = Archive{{member("C.TXT", stamp), member("D.TXT", stamp)}}.bytes();
        cut.resize(cut.size() - 8);
        put(dir + "/sub/CUT.LZH", cut, 900000000);
        put(dir + "/NOTES.LZH", fixture::bytes_of(std::string(300, 'n')), 900000000);
        put(dir + "/README", fixture::bytes_of("readme\n"), 900000000);
        ASSERT_TRUE(e2e::make_symlink("sub", dir + "/subdir.lzh"));
        ASSERT_TRUE(e2e::make_symlink("ARC1.LZH", dir + "/LINK.LZH"));
    }
    ASSERT_TRUE(e2e::make_symlink("d0", root + "/top"));
}

class Jobs : public ::testing::Test {
protected:
    /// Runs the words over a fresh tree with -j 1 and with the jobs given;
    /// everything the two runs said and left must be the same.
    void same_as_sequential(const std::vector<std::string>& words, const std::string& input,
                            const std::vector<std::string>& jobs = {"-j4", "--jobs=3", "-j0"}) {
        const std::string one = dir / ("one" + std::to_string(runs_));
        build_tree(one);
        const e2e::Result sequential = run(one, "-j1", words, input);
        const Tree left = snapshot(one);
        for (const std::string& option : jobs) {
            const std::string many = dir / ("many" + std::to_string(runs_++));
            build_tree(many);
            const e2e::Result parallel = run(many, option, words, input);
            EXPECT_EQ(parallel.out, sequential.out) << option;
            EXPECT_EQ(parallel.err, sequential.err) << option;
            EXPECT_EQ(parallel.status, sequential.status) << option;
            EXPECT_TRUE(snapshot(many) == left) << option;
        }
        last_ = sequential;
    }
    e2e::Result run(const std::string& cwd, const std::string& jobs, std::vector<std::string> words,
                    const std::string& input) {
        e2e::Run r;
        r.args = {jobs};
        r.args.insert(r.args.end(), words.begin(), words.end());
        r.input = input;
        r.cwd = cwd;
        return e2e::run(r, dir);
    }
    static size_t count(const std::string& text, const std::string& part) {
        return e2e::occurrences(text, part);
    }

    e2e::TempDir dir;
    e2e::Result last_;
    int runs_ = 0;
};

TEST_F(Jobs, TheWalkSaysAndDoesWhatTheSequentialOneDoes) {
    same_as_sequential({"-R", "-vvv", "-S", "."}, "");
    // The run was worth comparing: changes, failures, ignored files.
    EXPECT_EQ(last_.status, 1) << last_.err;
    EXPECT_GE(count(last_.out, "タイムスタンプを変更しました。"), 4u * 24) << last_.out;
    EXPECT_GE(count(last_.out + last_.err, "無視します"), 8u);
    EXPECT_NE(last_.err, "");
}

TEST_F(Jobs, QuestionsAreAskedInTheirOrderAndAnsweredFromAPipe) {
    // The backups asked about: ARC0.BAK, sub/ARC6.BAK and the twins' second
    // TWIN.BAK in each directory, in the walk's order.
    same_as_sequential({"-R", "-vv", "-S", "-m", "."}, "y\nn\ny\nY\nn\nn\ny\nyes\nno\ny\nn\ny\n");
    EXPECT_EQ(count(last_.err, "上書きしてもよろしいですか"), 12u) << last_.err << last_.out;
    EXPECT_EQ(count(last_.err, "スキップします。"), 5u) << last_.err;
}

TEST_F(Jobs, NamedPathsLinksAndStatuses) {
    // Named files before and after a walk of their directory, a name met
    // twice, a missing one, a link to a directory and one to a file.
    same_as_sequential({"-vv", "-R", "-t", "d1/ARC3.LZH", "d1", "d1/ARC3.LZH", "d2/LINK.LZH",
                        "missing", "d3/NOTES.LZH", "top", "d0/sub/ARC2"},
                       "");
    EXPECT_EQ(last_.status, 1);
    // Directories walked before a walk reaches them again (listed ahead of
    // their turn, with those below them).
    same_as_sequential({"-vv", "-R", "d0", "d1/sub", "d2/sub/ARC4.LZH", "."}, "");
    EXPECT_EQ(count(last_.err, "既に処理したディレクトリ"), 2u) << last_.err;
    // Only ignored paths: status 3, and a dry run that would change: 4.
    same_as_sequential({"d0/NOTES.LZH", "d1/NOTES.LZH", "d2/README"}, "", {"-j4"});
    EXPECT_EQ(last_.status, 3);
    same_as_sequential({"--dry-run", "-S", "d0/ARC0.lzh", "d0/ARC3.LZH", "d1/TWIN.LZH",
                        "d1/TWIN.LHA", "d1/ARC6"},
                       "", {"-j4"});
    EXPECT_EQ(last_.status, 4);
}

TEST_F(Jobs, BothStreamsInOneKeepTheirOrder) {
    std::vector<std::string> outputs;
    for (const char* jobs : {"-j1", "-j4"}) {
        const std::string root = dir / jobs;
        build_tree(root);
        const e2e::Result r = e2e::shell("printf 'y\\nn\\ny\\n' | " + e2e::binary() + " " + jobs +
                                             " -R -vvv -S -m . 2>&1",
                                         root);
        outputs.push_back(r.out);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_NE(outputs[0].find("[Y / Other]"), std::string::npos) << outputs[0];
}

TEST_F(Jobs, AFailedOutputStopsTheRun) {
    const std::string root = dir / "tree";
    build_tree(root);
    e2e::Run r;
    r.args = {"-j4", "-R", "-vv", "."};
    r.cwd = root;
    r.out_stream = e2e::Stream::broken_pipe;
    const e2e::Result broken = e2e::run(r, dir);
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("fwrite()"), std::string::npos) << broken.err;
    // Every archive holds what it held or the complete result: none is
    // left half done, no work file stays.
    for (const auto& [name, entry] : snapshot(root))
        EXPECT_EQ(name.find("stamper-"), std::string::npos) << name;
}

}  // namespace
