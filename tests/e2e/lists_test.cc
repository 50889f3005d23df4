// Archive names from a list (--files-from, --null), names after "--", and
// indirect files that are pipes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

// Runs the program on small archives in a temporary directory and compares its output, messages
// and exit status with the expected text. The archives start with the time 1000000000; a run that
// does its work moves that to the member's stamp and prints the line that changed() builds. A test
// that goes over the same archive again must therefore put the old time back first, or there is
// nothing to report. Names are relative, so the messages hold them just as the list or command
// line gave them.
class Lists : public ::testing::Test {
protected:
    /// An archive whose time is not yet its member's, so that -v reports it.
    void archive(const std::string& name) {
        fixture::Member m;
        m.name = "README.TXT";
        m.stamp = fixture::dos_stamp(1995, 3, 14, 10, 20, 30);
        fixture::write_file(dir / name, fixture::Archive{{m}}.bytes());
        e2e::set_mtime(dir / name, 1000000000);
    }
    // The text is copied by its length, so a NUL inside it reaches the file.
    void file(const std::string& name, const std::string& text) {
        fixture::write_file(dir / name, fixture::Bytes(text.begin(), text.end()));
    }
    e2e::Result run(std::vector<std::string> args, std::string input = "") {
        e2e::Run r;
        r.args = std::move(args);
        r.input = std::move(input);
        return e2e::run(r, dir);
    }
    static std::string changed(const std::string& name) {
        return "stamper: " + name + "\t : タイムスタンプを変更しました。\n";
    }
    e2e::TempDir dir;
};

// Every byte of a line is the name: no wildcard, no "@", no option, no
// blank trimmed; empty lines are no names.
TEST_F(Lists, NamesAreTakenAsWritten) {
    for (const char* name : {"-v.lzh", "@x.lzh", "[1].lzh", "a b.lzh", "A.lzh"}) archive(name);
    file("list", "-v.lzh\n@x.lzh\n\n[1].lzh\na b.lzh\n");
    for (const char* option : {"--files-from=list", "--files-f=list"}) {
        // The first pass has corrected all five times; without this the second spelling of the
        // option would find nothing to change.
        for (const char* name : {"-v.lzh", "@x.lzh", "[1].lzh", "a b.lzh", "A.lzh"})
            e2e::set_mtime(dir / name, 1000000000);
        e2e::Result r = run({"-v", option, "A.lzh"});
        // A.lzh comes first although it stands after the option: names of the command line go
        // before those of a list. The empty line in the list leaves no trace in either stream.
        EXPECT_EQ(r.out, changed("A.lzh") + changed("-v.lzh") + changed("@x.lzh") +
                             changed("[1].lzh") + changed("a b.lzh"))
            << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.status, 0) << option;
    }
    // A name is not a pattern: "?.lzh" names no file.
    file("list", "?.lzh\n");
    e2e::Result r = run({"--files-from", "list"});
    EXPECT_EQ(r.err, "stamper: stat(): ?.lzh: ファイルまたはディレクトリが見つかりません\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Lists, StandardInputAndNulSeparatedNames) {
    archive("A.lzh");
    archive("x\ny.lzh");
    // The length is given because a plain literal would end at its first NUL: 6 bytes for "A.lzh"
    // and its NUL, 8 for "x\ny.lzh" and its NUL, 14 in all.
    e2e::Result r = run({"-v", "--files-from=-", "-0"}, std::string("A.lzh\0x\ny.lzh\0", 14));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(changed("A.lzh")), std::string::npos) << r.out;
    EXPECT_EQ(e2e::mtime(dir / "x\ny.lzh"), e2e::jst(1995, 3, 14, 10, 20, 30));

    // Lines from a pipe; the lists are read in order, after the command line.
    archive("B.lzh");
    // The last line has no newline and must still count as a name.
    file("list", "A.lzh");
    e2e::set_mtime(dir / "A.lzh", 1000000000);
    r = run({"-v", "--files-from=-", "--files-from=list", "B.lzh"}, "x\ny.lzh\n");
    EXPECT_EQ(r.out, changed("B.lzh") + changed("A.lzh"));
    // Without -0 the newline splits the name in two. "x" has no extension and is looked up as
    // x.LZH. Neither file exists, yet the next list is still worked through, and only the status
    // tells of the failures.
    EXPECT_EQ(r.err,
              "stamper: stat(): x.LZH: ファイルまたはディレクトリが見つかりません\n"
              "stamper: stat(): y.lzh: ファイルまたはディレクトリが見つかりません\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Lists, EmptyListIsNothingToDo) {
    file("empty", "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--files-from=empty"},
          std::vector<std::string>{"-0", "--files-from=-"}}) {
        e2e::Result r = run(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Lists, UnusableListsEndTheRunBeforeAnyArchive) {
    archive("A.lzh");
    // Six bytes: the name and one NUL, in a list read without -0.
    file("nul", std::string("A.lzh\0", 6));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"A.lzh", "--files-from=missing"},
         "stamper: fopen(): missing: ファイルまたはディレクトリが見つかりません\n"},
        {{"A.lzh", "--files-from=."}, "stamper: fopen(): .: アクセスが拒否されました\n"},
        {{"A.lzh", "--files-from=nul"},
         "stamper: nul\t : リストに NUL バイトがあります。NUL で区切ったリストには --null (-0) を指定して下さい。\n"},
        {{"A.lzh", "--files-from"},
         "stamper: オプション `--files-from' は引数が必要です。\n"
         "stamper -h でヘルプを参照して下さい。\n"},
    };
    for (const auto& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.status, 2) << c.args[1];
        // A.lzh is named first in each case, so its old time shows that the lists are read before
        // work on the archives begins.
        EXPECT_EQ(e2e::mtime(dir / "A.lzh"), 1000000000) << c.args[1];
    }
}

// The shell's `stamper -v -- *` with a file @x.lzh.
TEST_F(Lists, AfterDoubleDashAWordBeginningWithAtIsAName) {
    archive("@x.lzh");
    archive("A.lzh");
    e2e::Result r = run({"-v", "--", "@x.lzh", "A.lzh"});
    EXPECT_EQ(r.out, changed("@x.lzh") + changed("A.lzh"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Lists, IndirectFileFromAPipe) {
    archive("A.lzh");
    archive("B.lzh");
    // Unlike a --files-from list, an indirect file is split at blanks as well, and -r is not taken
    // for a name, which would give an error here.
    e2e::Result r = run({"-v", "@/dev/stdin"}, "A.lzh\nB.lzh -r\n");
    EXPECT_EQ(r.out, changed("A.lzh") + changed("B.lzh"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A FIFO, as `<(...)` gives one.
    e2e::set_mtime(dir / "A.lzh", 1000000000);
    // The writer runs in the background because opening a FIFO for writing blocks until a reader
    // opens it. LANG selects the Japanese messages that changed() expects.
    e2e::Result shell = e2e::shell("mkfifo names && { echo A.lzh > names & } && LANG=ja_JP.UTF-8 " +
                                       e2e::binary() + " -v @names; echo status $?",
                                   dir.path());
    EXPECT_EQ(shell.out, changed("A.lzh") + "status 0\n") << shell.err;
}

}  // namespace
