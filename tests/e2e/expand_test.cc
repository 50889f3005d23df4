// Argument expansion seen from outside: wildcards, braces, "~", "%" escapes,
// the locale's character rules, indirect files, and every fatal refusal.
//
// The expanded words are observed through what the program does with them:
// each archive found reports its time change on standard output ("-v"), each
// directory is reported as ignored on standard error ("-vv"), and a word
// naming nothing is reported by the failed status query.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string no_match_utf8 = "マッチするファイルやディレクトリがありません。\n";
const std::string no_match_cp932 =
    "\x83\x7D\x83\x62\x83\x60\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xE2\x83\x66"
    "\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
    "\x81\x42\n";

/// The paths named by lines "stamper: PATH\t : ..." and "stamper: stat(): PATH: ...".
struct Seen {
    Words files;    // standard output: archives worked on
    Words dirs;     // standard error: directories (and other entries) ignored
    Words missing;  // standard error: failed status queries
};

Words lines_of(const std::string& text) {
    Words lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

Seen seen(const e2e::Result& r) {
    const std::string head = "stamper: ", stat = "stamper: stat(): ";
    Seen s;
    for (const std::string& line : lines_of(r.out)) {
        size_t tab = line.find("\t : ");
        if (line.rfind(head, 0) == 0 && tab != std::string::npos)
            s.files.push_back(line.substr(head.size(), tab - head.size()));
    }
    for (const std::string& line : lines_of(r.err)) {
        size_t tab = line.find("\t : ");
        if (line.rfind(stat, 0) == 0) {
            size_t colon = line.find(": ", stat.size());
            s.missing.push_back(line.substr(stat.size(), colon - stat.size()));
        } else if (line.rfind(head, 0) == 0 && tab != std::string::npos) {
            s.dirs.push_back(line.substr(head.size(), tab - head.size()));
        }
    }
    return s;
}

class Expand : public e2e::WorkDir {
protected:
    Words archives;

    void archive(const std::string& name) {
        fixture::Member m;
        m.stamp = fixture::dos_stamp(1995, 11, 25, 10, 0, 0);
        fixture::Archive a(std::vector<fixture::Member>{m});
        fs::create_directories((fs::path(dir.path()) / name).parent_path());
        fixture::write_file(dir / name, a.bytes());
        archives.push_back(name);
    }
    void directory(const std::string& name) { fs::create_directories(dir / name); }
    void file(const std::string& name, const std::string& text) {
        fixture::write_file(dir / name, fixture::bytes_of(text));
    }

    /// Runs with the words after "-vv", every archive's time set back first.
    e2e::Result run_verbose(const Words& words, const std::string& lang = "ja_JP.UTF-8") {
        for (const std::string& name : archives) e2e::set_mtime(dir / name, 1000000000);
        Words args = {"-vv"};
        args.insert(args.end(), words.begin(), words.end());
        return run(std::move(args), {.env = {{"LANG", lang}}});
    }

    /// A tree of archives, hidden entries and subdirectories.
    void tree() {
        for (const char* name : {"B.LZH", "A.LZH", "c.lzh", "_X.LZH", ".H.LZH", "XA1.LZH",
                                 "SUB/D.LZH", "SUB/C.LZH", "SUB/_E.LZH", "SUB/DEEP/F.LZH"})
            archive(name);
        directory("DIR.LZH");
        directory(".HIDDEN");
        archive(".HIDDEN/G.LZH");
    }
};

TEST_F(Expand, WildcardsFindSortedEntries) {
    tree();
    const std::string home = dir.path();
    struct Case {
        Words words;
        Words files;
        Words dirs;
        Words missing;
    };
    const Case cases[] = {
        {{"*.LZH"}, {"A.LZH", "B.LZH", "XA1.LZH", "c.lzh"}, {"DIR.LZH"}, {}},
        {{"*.lzh"}, {"A.LZH", "B.LZH", "XA1.LZH", "c.lzh"}, {"DIR.LZH"}, {}},
        {{"*/"}, {}, {"DIR.LZH/", "SUB/"}, {}},
        {{"S*"}, {}, {"SUB"}, {}},
        {{"*/*.LZH"}, {"SUB/C.LZH", "SUB/D.LZH"}, {}, {}},
        {{"SUB/*.LZH", "?.LZH"}, {"SUB/C.LZH", "SUB/D.LZH", "A.LZH", "B.LZH", "c.lzh"}, {}, {}},
        {{"*/*/*.LZH"}, {"SUB/DEEP/F.LZH"}, {}, {}},
        {{"S?B/*/"}, {}, {"SUB/DEEP/"}, {}},
        {{"_*.LZH"}, {"_X.LZH"}, {}, {}},
        {{"SUB/_*"}, {"SUB/_E.LZH"}, {}, {}},
        {{"[%A]*.LZH"}, {"B.LZH", "XA1.LZH", "c.lzh"}, {"DIR.LZH"}, {}},
        {{"[A-CX]*.LZH"}, {"A.LZH", "B.LZH", "XA1.LZH", "c.lzh"}, {}, {}},
        {{"./*.LZH"}, {"A.LZH", "B.LZH", "XA1.LZH", "c.lzh"}, {"DIR.LZH"}, {}},
        {{"./SUB/../[AB].LZH"}, {"SUB/../A.LZH", "SUB/../B.LZH"}, {}, {}},
        {{"{B,A}.LZH", "{SUB/C,x}*"}, {"A.LZH", "B.LZH", "SUB/C.LZH", "XA1.LZH"}, {}, {}},
        {{"~/[AB].LZH"}, {home + "/A.LZH", home + "/B.LZH"}, {}, {}},
        {{home + "/SUB/?.LZH"}, {home + "/SUB/C.LZH", home + "/SUB/D.LZH"}, {}, {}},
        {{"x{}", "A.LZH"}, {"A.LZH"}, {}, {}},
        // Words without wildcards pass unchanged, escapes decoded.
        {{"%2A.LZH", "%*%?.LZH", "a\\b.LZH", "C:X.LZH", "{}"},
         {},
         {},
         {"*.LZH", "*?.LZH", "a\\b.LZH", "C:X.LZH"}},
    };
    for (const Case& c : cases) {
        e2e::Result r = run_verbose(c.words);
        std::string label = c.words[0];
        EXPECT_EQ(r.status, c.missing.empty() ? 0 : 1) << label << "\n" << r.err;
        Seen s = seen(r);
        EXPECT_EQ(s.files, c.files) << label;
        EXPECT_EQ(s.dirs, c.dirs) << label;
        EXPECT_EQ(s.missing, c.missing) << label;
    }
}

TEST_F(Expand, WildcardWithoutMatchEndsTheRun) {
    tree();
    const Words cases[] = {
        {"A.LZH", "?X.LZH"},  // only _X.LZH: the "_" rule
        {"X{A,B}*.LZH"},      // XB*.LZH finds nothing
        {"sub/*.LZH"},        // a fixed component keeps its case
        {"*.ZIP", "*.LZH"},  {"*//"}, {"-*"},
    };
    for (const Words& words : cases) {
        e2e::Result r = run_verbose(words);
        EXPECT_EQ(r.status, 2) << words[0];
        EXPECT_EQ(r.out, "") << words[0];
        EXPECT_EQ(r.err, no_match_utf8) << words[0];
    }
    e2e::Result r = run_verbose({"?X.LZH"}, "ja_JP.SJIS");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, no_match_cp932);
}

TEST_F(Expand, FatalWords) {
    struct Case {
        Words words;
        std::string err;
    };
    const Case cases[] = {
        {{"A{B,C"}, "} がありません。\n"},
        {{"a\x01"
          "b"},
         "無効な文字列です ' \x01"
         "b ' 。\n"},
        {{"x", "[日]*"}, "漢字は [..] の中では使えません。\n"},
        {{std::string(4096, 'a')}, "パス名が長すぎます。\n"},
        {{"-h", "{"}, "} がありません。\n"},
    };
    for (const Case& c : cases) {
        e2e::Result r = run(c.words);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    e2e::Result r = run({"~x"}, {.unset = {"HOME"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ユーザ用のディレクトリが見つかりません。\n");
    r = run({"~you/A.LZH"}, {.env = {{"HOME", "/nowhere/me"}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(seen(r).missing, Words{"/nowhere/you/A.LZH"});
}

// A word that names an entry as written is not expanded, from the command
// line, an @ file or the configuration file alike; other words are.
TEST_F(Expand, ExistingNamesAsTheShellGivesThem) {
    for (const char* name :
         {"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh", "[AB].LZH", "A.LZH", "B.LZH"})
        archive(name);
    struct Case {
        Words words;
        Words files;
    };
    const Case cases[] = {
        {{"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh"},
         {"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh"}},
        {{"[AB].LZH"}, {"[AB].LZH"}},
        {{"[AB]?LZH"}, {"A.LZH", "B.LZH"}},
        {{"x%[1%]*"}, {"x[1].lzh"}},
    };
    for (const Case& c : cases) {
        e2e::Result r = run_verbose(c.words);
        EXPECT_EQ(r.status, 0) << c.words[0] << "\n" << r.err;
        EXPECT_EQ(seen(r).files, c.files) << c.words[0];
    }

    file("list", "x[1].lzh 50%.lzh\n");
    file(".stamper", "a{b}.lzh\n");
    e2e::Result r = run_verbose({"@list", "~old.lzh"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen(r).files, (Words{"x[1].lzh", "50%.lzh", "~old.lzh", "a{b}.lzh"}));
    fs::remove(dir / ".stamper");

    // Not there: the word is a pattern, an escape, a group or a home name.
    r = run_verbose({"x[2].lzh"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, no_match_utf8);
    r = run_verbose({"60%.lzh", "a{c}.lzh", "~new.lzh"});
    EXPECT_EQ(seen(r).missing, (Words{"60.lzh", "ac.lzh",
                                      fs::path(dir.path()).parent_path().string() + "/new.lzh"}));
}

// Words and paths may be as long as a host path (4095 bytes on Linux).
TEST_F(Expand, PathLimitsOfTheHost) {
    const std::string part(200, 'L');
    archive(part + "/" + part + "/" + part + "/A.LZH");
    e2e::Result r = run_verbose({"*/*/*/*.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen(r).files, Words{part + "/" + part + "/" + part + "/A.LZH"});

    // The archive name gets its ".LZH" when it is looked up.
    const std::string word(4095, 'w');
    r = run({word});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(seen(r).missing, Words{word + ".LZH"});
    r = run({word + "w"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "パス名が長すぎます。\n");
}

// Seventeen levels of 250-byte names go beyond a host path: the walk that
// would join a path that long stops with the message.
TEST_F(Expand, WalkBeyondAHostPath) {
    const std::string make_deep =
        "d=$(printf 'd%.0s' $(seq 250)); for i in $(seq 17); do mkdir $d && cd -P $d || exit 1; done";
    e2e::Result made = e2e::shell(make_deep, dir.path());
    std::string pattern = "*";
    for (int i = 1; i < 18; ++i) pattern += "/*";
    e2e::Result r;
    if (made.status == 0) r = run({pattern});
    // The tree is longer than a path: removed from inside, whatever came.
    e2e::Result removed = e2e::shell("rm -rf d*", dir.path());
    EXPECT_EQ(removed.status, 0) << removed.err;
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Path name length exceed\n");
}

TEST_F(Expand, CharactersFollowTheLocale) {
    // "\x95\x5C" is one Shift-JIS character whose second byte is "\".
    const std::string sjis = "\x95\x5C.LZH", utf8 = "日本.LZH";
    archive(sjis);
    archive(utf8);
    directory("\x83\x7B");  // Shift-JIS with "{" as its second byte
    archive("\x83\x7B/A.LZH");
    struct Case {
        std::string lang;
        Words words;
        Words files;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", {"??.LZH"}, {sjis, utf8}},
        {"ja_JP.UTF-8", {"?.LZH"}, {}},
        {"ja_JP.UTF-8", {"*\\.LZH"}, {sjis}},
        {"ja_JP.UTF-8", {"[%A]?.LZH"}, {sjis, utf8}},
        {"ja_JP.UTF-8", {"日*"}, {utf8}},
        {"ja_JP.SJIS", {"?.LZH"}, {sjis}},
        {"ja_JP.SJIS", {"????.LZH"}, {utf8}},
        {"ja_JP.SJIS", {"*\\.LZH"}, {}},
        {"ja_JP.SJIS", {"\x95\x5C*"}, {sjis}},
        {"ja_JP.SJIS", {"\x83\x7B/*.LZH"}, {"\x83\x7B/A.LZH"}},
    };
    for (const Case& c : cases) {
        e2e::Result r = run_verbose(c.words, c.lang);
        std::string label = c.lang + " " + c.words[0];
        if (c.files.empty()) {
            EXPECT_EQ(r.status, 2) << label;
            EXPECT_EQ(r.err, c.lang == "ja_JP.UTF-8" ? no_match_utf8 : no_match_cp932) << label;
        } else {
            EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
        }
        EXPECT_EQ(seen(r).files, c.files) << label;
    }
    // Under Shift-JIS rules a set may not hold a double-byte character.
    e2e::Result r = run_verbose({"[\x95\x5C]*"}, "ja_JP.SJIS");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("[..]"), std::string::npos);
}

TEST_F(Expand, IndirectFiles) {
    tree();
    file("list.txt", "M1.LZH  M2.LZH\r\n\t?.LZH @other.LZH\n@@y.LZH\nLAST.LZH");
    file("other.LZH", "NOT-READ.LZH");
    file("empty", " \n");
    e2e::Result r = run_verbose({"M0.LZH", "@list.txt", "@empty", "@@x.LZH"});
    EXPECT_EQ(r.status, 1);
    Seen s = seen(r);
    EXPECT_EQ(s.missing,
              (Words{"M0.LZH", "M1.LZH", "M2.LZH", "@other.LZH", "@@y.LZH", "LAST.LZH", "@x.LZH"}));
    EXPECT_EQ(s.files, (Words{"A.LZH", "B.LZH", "c.lzh"}));

    // The configuration file's words come after all others.
    file(".stamper", "CONF.LZH\n");
    r = run_verbose({"M0.LZH"});
    EXPECT_EQ(seen(r).missing, (Words{"M0.LZH", "CONF.LZH"}));
    fs::remove(dir / ".stamper");
}

TEST_F(Expand, MissingIndirectFileEndsBeforeOptions) {
    directory("adir");
    struct Case {
        Words args;
        std::string err;
    };
    const Case cases[] = {
        {{"-h", "@nofile"}, "nofile: インダイレクトファイルが見つかりません。\n"},
        {{"A.LZH", "@"}, ": インダイレクトファイルが見つかりません。\n"},
        {{"@adir"}, "adir: インダイレクトファイルが見つかりません。\n"},
    };
    for (const Case& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    e2e::Result r = run({"-h", "@nofile"}, {.env = {{"LANG", "ja_JP.SJIS"}}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "nofile: \x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67\x83\x74\x83\x40\x83"
        "\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\n");
}

}  // namespace
