// Archives as Unix and Amiga archivers write them, checked by the peers
// (lhasa, bsdtar, jlha) before and after each operation: links keep their
// targets, Unix times follow -t, comments stay, names change only where
// asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// Directory names in extended headers use the byte 0xFF where a path has a slash. Being a
// std::string, it lets the literals beside it be joined with +.
const std::string ff = "\xFF";

bool have_peers() { return e2e::have("jlha") && e2e::have("lhasa") && e2e::have("bsdtar"); }

e2e::Result stamper(const e2e::TempDir& dir, std::vector<std::string> args) {
    e2e::Run run;
    run.args = std::move(args);
    return e2e::run(run, dir);
}

// The stamp's format depends on the level: seconds since 1970 at level 2, a packed DOS date and
// time at levels 0 and 1. Setting unix_mode also makes the builder write the Unix area at level 0.
// The builder ignores dir at level 0, so a directory must be part of name there.
Member member(int level, const std::string& name, const std::string& dir = "") {
    Member m;
    m.level = level;
    m.name = name;
    m.dir_name = dir;
    m.os_id = 'U';
    m.unix_mode = 0100644;
    m.data = fixture::bytes_of("member data\n");
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, 20, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

// The mode 0120777 marks a symbolic link. Its target follows a '|' in the stored path, so the
// member carries no data.
Member link(int level, const std::string& name, const std::string& dir = "") {
    Member m = member(level, name, dir);
    m.unix_mode = 0120777;
    m.data.clear();
    return m;
}

/// A peer's listing of A.LZH, cut down to the names (bsdtar: the part
/// after the year; lhasa and jlha: the last column, from the year on).
std::string names(const e2e::TempDir& dir, const std::string& peer) {
    const std::string command =
        peer == "bsdtar"
            ? "bsdtar tvf A.LZH | sed -E 's/^.{42}[^:]*( [0-9]{4}| [0-9]{2}:[0-9]{2}) //'"
            : peer + " l A.LZH | sed -n '3,/^----/p' | sed '$d' | cut -c" +
                  (peer == "lhasa" ? "51-" : "61-");
    e2e::Result r = e2e::shell(command + " 2>&1", dir.path());
    EXPECT_EQ(r.status, 0) << command << r.err;
    return r.out;
}

TEST(ExactInterop, ConversionsKeepEveryLinkTarget) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    e2e::TempDir dir;
    Member link0 = link(0, "dir/my link|../to target");
    // The mode alone makes the builder write the level 0 Unix area, and without this line its time
    // would be 0.
    link0.unix_time = e2e::jst(1995, 11, 20, 10, 0, 0);
    // The '|' stands in a different place each time: in a level 0 name holding the whole path, in
    // a level 1 base name, and in level 2 directories. There the target runs on into the name, so
    // "symlink|path/to/" and "target" give symlink -> path/to/target.
    const Archive archive{{link0, link(1, "lnk|to target", "sub dir" + ff),
                           link(2, "target", "symlink|path" + ff + "to" + ff),
                           link(2, "x", "a b" + ff + "l|p q" + ff), member(1, "plain file")}};
    fixture::write_file(dir / "A.LZH", archive.bytes());
    EXPECT_EQ(names(dir, "bsdtar"),
              "dir/my link -> ../to target\nsub dir/lnk -> to target\nsymlink -> path/to/target\n"
              "a b/l -> p q/x\nplain file\n");
    // At level 0 "dir/" is part of the name field and stays as it is, while "sub dir", in a header
    // of its own, becomes SUB_DIR.
    e2e::Result r = stamper(dir, {"-C", "2", "-c", "3", "-n", "A.LZH"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the link's own name changes: never the '|', never the target.
    EXPECT_EQ(names(dir, "bsdtar"),
              "dir/MY_LINK -> ../to target\nSUB_DIR/LNK -> to target\nSYMLINK -> path/to/target\n"
              "A_B/L -> p q/x\nPLAIN_FILE\n");
    e2e::Result listed = e2e::shell("lhasa l A.LZH", dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char* name : {"dir/MY_LINK|../to target", "SUB_DIR/LNK|to target",
                             "SYMLINK|path/to/target", "A_B/L|p q/x", "PLAIN_FILE"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
    // readlink prints the stored target even if nothing exists there, so the targets need not be
    // in the archive.
    e2e::Result tested = e2e::shell("bsdtar xf A.LZH -C . 2>&1 && readlink SYMLINK 'A_B/L'",
                                    dir.path());
    EXPECT_EQ(tested.status, 0) << tested.out;
    EXPECT_EQ(tested.out, "path/to/target\np q/x\n");
}

TEST(ExactInterop, TouchMovesTheTimesEveryReaderShows) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    // This differs from the 1995 stamp set by member(), so the result tells which of the two
    // fields was read. The odd second matters too: the archive is expected at 09:09:08, an even
    // second, while lhasa restores 09:09:09.
    const int64_t unix_time = e2e::jst(1999, 9, 9, 9, 9, 9);
    const int64_t stamp = e2e::jst(2010, 6, 7, 8, 9, 10);
    for (int level = 0; level <= 2; ++level) {
        e2e::TempDir dir;
        Member a = member(level, "a.txt");
        a.unix_time = unix_time;
        Member b = member(level, "b.txt");
        // One day older, so that a.txt is the newest member.
        b.unix_time = unix_time - 86400;
        fixture::write_file(dir / "A.LZH", Archive{{a, b}}.bytes());
        // The time update takes the Unix time, the one the readers extract.
        e2e::Result r = stamper(dir, {"A.LZH"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), unix_time - 1) << level;
        e2e::shell("mkdir before && cd before && lhasa xq ../A.LZH", dir.path());
        EXPECT_EQ(e2e::mtime(dir / "before/a.txt"), unix_time) << level;

        // The digits read as year, month, day, hour, minute and second: 10 06 07 08 09 .10 is
        // 2010-06-07 08:09:10, the value of stamp.
        r = stamper(dir, {"-t1006070809.10", "A.LZH"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* peer : {"lhasa xq", "bsdtar xf"}) {
            // Both peers extract the same names, so a fresh directory keeps the first one's files
            // from passing for the second one's.
            e2e::shell("rm -rf out && mkdir out", dir.path());
            e2e::Result x = e2e::shell(std::string("cd out && ") + peer + " ../A.LZH", dir.path());
            EXPECT_EQ(x.status, 0) << peer << x.err;
            for (const char* name : {"a.txt", "b.txt"})
                EXPECT_EQ(e2e::mtime(dir / (std::string("out/") + name)), stamp) << peer << level;
        }
        e2e::Result jlha = e2e::shell("jlha v A.LZH", dir.path());
        EXPECT_NE(jlha.out.find("Jun 07  2010 a.txt"), std::string::npos) << jlha.out;
        EXPECT_NE(jlha.out.find("Jun 07  2010 b.txt"), std::string::npos) << jlha.out;
    }
}

TEST(ExactInterop, CommentsStayBehindConvertedNames) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    for (int level = 0; level <= 2; ++level) {
        e2e::TempDir dir;
        Member m = member(level, "metadata.txt");
        m.comment = "This is a comment on the file.";
        fixture::write_file(dir / "A.LZH", Archive{{m, member(level, "plain.txt")}}.bytes());
        e2e::Result r = stamper(dir, {"-c", "1", "-n", "A.LZH"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The comment is still behind the name's zero byte.
        const Bytes after = fixture::read_file(dir / "A.LZH");
        const std::string text(after.begin(), after.end());
        // The length is given because a plain literal would end at the zero byte: 12 for the name,
        // 1 for the zero, 30 for the comment. One search serves the three levels, since the
        // builder puts the comment directly behind the name in each.
        EXPECT_NE(text.find(std::string("METADATA.txt\0This is a comment on the file.", 43)),
                  std::string::npos)
            << level;
        e2e::Result jlha = e2e::shell("jlha v A.LZH", dir.path());
        EXPECT_EQ(jlha.status, 0) << jlha.err;
        EXPECT_NE(jlha.out.find(" METADATA.txt"), std::string::npos) << level << jlha.out;
        EXPECT_NE(jlha.out.find(" PLAIN.txt\n"), std::string::npos) << level << jlha.out;
        e2e::Result bsdtar = e2e::shell("bsdtar tf A.LZH", dir.path());
        EXPECT_EQ(bsdtar.status, 0) << bsdtar.err;
        EXPECT_EQ(bsdtar.out, "METADATA.txt\nPLAIN.txt\n") << level;
        e2e::Result lhasa = e2e::shell("lhasa t A.LZH", dir.path());
        EXPECT_EQ(lhasa.status, 0) << lhasa.out << lhasa.err;
    }
}

}  // namespace
