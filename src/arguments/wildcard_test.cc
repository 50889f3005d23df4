// The pieces of wildcard expansion: compiling, matching, braces, "~" and
// joining, under the UTF-8 and the Shift-JIS text rules; and the whole
// expansion of words in a directory of test files.
#include "arguments/wildcard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "report/capture.h"

namespace {

namespace fs = std::filesystem;
using arguments::TextRules;
using arguments::wildcard::Expander;
using report::Capture;
using Words = std::vector<std::string>;

constexpr TextRules utf8 = TextRules::utf8;
constexpr TextRules sjis = TextRules::shift_jis;

/// An expander with its own captured messages.
struct Expansion {
    explicit Expansion(TextRules rules, std::optional<std::string> home = std::nullopt)
        : expander(rules, std::move(home), capture.report) {}
    // Declared before expander because members are built in this order and destroyed in reverse.
    // The expander keeps a reference to capture.report, so the capture has to exist first and
    // outlive it.
    Capture capture;
    Expander expander;
};

// Takes numbers so that codes, counts and bytes above 0x7F can stand beside letters. A zero is
// kept as a real byte: bytes({3, 0}) is two bytes long, where a string built from a C literal
// would end at the zero.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// The count after a set code is in bytes of the body, not in members. "[A-CX]" has two members but
// a count of 4: the range takes three bytes (5, 'A', 'C') and the 'X' one.
TEST(WildcardCompile, Table) {
    struct Case {
        TextRules rules;
        std::string text;
        std::string compiled;
    };
    // A "-" makes a range only with a free low bound before it and a high bound after it. In
    // "[A-C-E]" the first "-" uses up A and C, so the second is a member. An escaped "%2D" is a
    // member too, while escaped letters may still be bounds. The literal with "\x02" is split
    // because the "b" after it would be read as another hex digit.
    const Case cases[] = {
        {utf8, "*.LZH", "\x01.LZH"},
        {utf8, "a?b/c",
         "a\x02"
         "b/c"},
        {utf8, "[A-CX]", bytes({3, 4, 5, 'A', 'C', 'X'})},
        {utf8, "[%A]", bytes({4, 1, 'A'})},
        {utf8, "[-A]", bytes({3, 2, '-', 'A'})},
        {utf8, "[A-]", bytes({3, 2, 'A', '-'})},
        {utf8, "[--A]", bytes({3, 3, '-', '-', 'A'})},
        {utf8, "[A-C-E]", bytes({3, 5, 5, 'A', 'C', '-', 'E'})},
        {utf8, "[a%2D%41-%5A]x", bytes({3, 5, 'a', '-', 5, 'A', 'Z', 'x'})},
        {utf8, "[a-%", bytes({3, 2, 'a', '-'})},  // no high bound: the "-" is a member
        {utf8, "[]", bytes({3, 0})},
        {utf8, "[ab", bytes({3, 2, 'a', 'b'})},
        {utf8, "%2A.LZH", "*.LZH"},
        {utf8, "%*.LZH", "*.LZH"},
        {utf8, "%[x]%%", "[x]%"},
        {utf8, "%1F", "1F"},
        {utf8, "ab%", "ab"},
        {utf8, "a\\b", "a\\b"},
        {utf8, "%E6%97%A5", "日"},
        {utf8, "日本*", "日本\x01"},
        {utf8, "%日?", "日\x02"},
        {sjis, "\x95\x5C*", "\x95\x5C\x01"},
        {sjis, "\x83[?", "\x83[\x02"},  // the "[" is a second byte
        {utf8, "\x83[?]", bytes({0x83, 3, 1, '?'})},
    };
    for (const Case& c : cases) {
        Expansion e(c.rules);
        EXPECT_EQ(e.expander.compile_pattern(c.text), c.compiled) << c.text;
        // Unfinished text is accepted without a message: "[ab" closes at the end of the text, a
        // last "%" is dropped, and "%1F" keeps its two digits instead of becoming a byte below
        // 0x20.
        EXPECT_EQ(e.capture.err, "") << c.text;
    }
}

// The pattern has to be walked by elements, not bytes. Upper-casing every byte would turn
// "\x82\x61" into "\x82\x41", a different character that would no longer match its own name.
TEST(WildcardCompile, UpperCasesLettersOutsideDoubleByteCharacters) {
    Expansion e(sjis);
    // "\x82\x61" is one character whose second byte is "a": left alone.
    EXPECT_EQ(e.expander.upper_case_pattern(*e.expander.compile_pattern("a\x82\x61[a-z]*.lzh")),
              "A\x82\x61" + bytes({3, 3, 5, 'A', 'Z', 1}) + ".LZH");
}

TEST(WildcardCompile, InvalidWords) {
    // The body of a set is counted in one byte, so it can hold at most 255 bytes. These 300
    // members go past that.
    const std::string wide = "x[" + std::string(300, 'A') + "]";
    // The general message quotes the text from the place of the error to its end: "ab\x01z" is
    // quoted from the control byte, and the wide set from its "[". A double-byte character in a
    // set has its own message, whether it stands alone, follows an escape or is the high bound of
    // a range.
    const struct {
        TextRules rules;
        std::string text;
        std::string err;
    } cases[] = {
        {utf8, "ab\x01z", "無効な文字列です ' \x01z ' 。\n"},
        {utf8, "[日]", "漢字は [..] の中では使えません。\n"},
        {utf8, "[%%日]", "漢字は [..] の中では使えません。\n"},
        {utf8, "[a-%日]", "漢字は [..] の中では使えません。\n"},
        {utf8, wide, "無効な文字列です ' " + wide.substr(1) + " ' 。\n"},
        {sjis, "[\x95\x5C]", "漢字は [..] の中では使えません。\n"},
    };
    for (const auto& c : cases) {
        Expansion e(c.rules);
        EXPECT_EQ(e.expander.compile_pattern(c.text), std::nullopt) << c.text;
        EXPECT_EQ(e.capture.err, c.err) << c.text;
    }
}

// A "_" at the start of a name has to be written out: "*", "?" and even "[_]" refuse it, while
// "_*" matches. Further in, "?" takes a "_" after a literal ("A?B" matches "A_B") but not directly
// after "*" ("*?.LZH" does not match "X_.LZH").
TEST(WildcardMatch, Table) {
    struct Case {
        TextRules rules;
        std::string name;
        std::string pattern;
        bool matches;
    };
    // Guards against runaway backtracking. Six "a" can be placed among 200 in about 82 billion
    // ways, and without a "b" in the name all of them fail. Retrying from the latest "*" alone, as
    // StarRetry does, keeps the work small.
    const std::string many_a(200, 'a');
    const Case cases[] = {
        {utf8, "A.LZH", "*.LZH", true},
        {utf8, "a.lzh", "*.LZH", true},
        {utf8, "A.LZH", "*.lzh", true},
        {utf8, "A.LZH", "A.LZH", true},
        {utf8, "A.LZHX", "*.LZH", false},
        {utf8, "AB.LZH", "?.LZH", false},
        {utf8, "_X.LZH", "*.LZH", false},
        {utf8, "_X.LZH", "?X.LZH", false},
        {utf8, "_X.LZH", "[_]X.LZH", false},
        {utf8, "_X.LZH", "_*.LZH", true},
        {utf8, "A_B.LZH", "A*.LZH", true},
        {utf8, "A_B.LZH", "A?B.LZH", true},
        {utf8, "X_.LZH", "*?.LZH", false},
        {utf8, "A_B", "A*?", true},  // the "*" takes the "_" the "?" may not
        {utf8, "A_", "A*", true},
        {utf8, "A_", "A**", true},
        {utf8, "B.LZH", "[A-CX]*.LZH", true},
        {utf8, "x1.lzh", "[A-CX]*.LZH", true},
        {utf8, "D.LZH", "[A-CX]*.LZH", false},
        {utf8, "b", "[a-c]", true},
        {utf8, "B", "[%A]", true},
        {utf8, "a", "[%A]", false},
        {utf8, "_B", "[%A]*", false},
        {utf8, "-", "[-A]", true},
        {utf8, "A", "[]", false},
        {utf8, "", "[A]", false},
        {utf8, "日本.LZH", "[%A]*.LZH", true},
        {utf8, "日本.LZH", "??.LZH", true},
        {utf8, "日本.LZH", "?.LZH", false},
        {utf8, "日本.LZH", "日*", true},
        {utf8, "日本.LZH", "*本.lzh", true},
        {utf8, "\x95\x5C.LZH", "??.LZH", true},  // two stray bytes in UTF-8
        {sjis, "\x95\x5C.LZH", "?.LZH", true},   // one character in Shift-JIS
        {sjis, "\x95\x5C.LZH", "??.LZH", false},
        {sjis, "\x82\x61X", "\x82\x61*", true},
        {sjis, "\x82\x41X", "\x82\x61*", false},
        {sjis, "\x95\x5C", "[%A]", true},
        {sjis, "\x95\x5C", "[\\]?", false},
        {utf8, many_a, "*a*a*a*a*a*a*b", false},
        {utf8, many_a + "b", "*a*a*a*a*a*a*b", true},
    };
    for (const Case& c : cases) {
        Expansion e(c.rules);
        // match_name upper-cases the name but expects the component to be upper-cased already;
        // without this step "[a-c]" could not match "b". The result of compile_pattern is used
        // unchecked, so every pattern in the table has to be one that compiles.
        std::string component = e.expander.upper_case_pattern(
            *e.expander.compile_pattern(c.pattern));
        // An optional without a value equals neither true nor false, so a case that expects no
        // match still fails if match_name reports an error.
        EXPECT_EQ(e.expander.match_name(c.name, component), c.matches)
            << c.name << " ~ " << c.pattern;
    }
}

// Escapes pass through undecoded, as in "%{a,b}", because compile_pattern decodes them later.
// Decoding here would lose the difference between a literal "{" or "*" and an active one.
TEST(WildcardBraces, Table) {
    struct Case {
        TextRules rules;
        std::string text;
        Words alternatives;
    };
    // The first group varies slowest: "a{b,c}d{e,f}" gives both "ab" words before the "ac" ones.
    // An empty alternative counts at the start or in the middle of a group but not at its end, so
    // "x{a,}" gives one word and "x{}y" none at all.
    const Case cases[] = {
        {utf8, "A.LZH", {"A.LZH"}},
        {utf8, "{A,B}.LZH", {"A.LZH", "B.LZH"}},
        {utf8, "x{a,}", {"xa"}},
        {utf8, "x{,a}", {"x", "xa"}},
        {utf8, "x{a,,b}", {"xa", "x", "xb"}},
        {utf8, "x{}y", {}},
        {utf8, "a{b,c}d{e,f}", {"abde", "abdf", "acde", "acdf"}},
        {utf8, "%{a,b}", {"%{a,b}"}},
        {utf8, "{a%,b,c}", {"a%,b", "c"}},
        {utf8, "{a%}b}", {"a%}b"}},
        {utf8, "%%{a,b}", {"%%a", "%%b"}},
        {utf8, "日{本,x}", {"日本", "日x"}},
        // "\x83\x7B" and "\x83\x7D" hold "{" and "}" as second bytes.
        {sjis, "\x83\x7Bx,y\x83\x7D", {"\x83\x7Bx,y\x83\x7D"}},
        {utf8, "\x83\x7Bx,y\x83\x7D", {"\x83x", "\x83y\x83"}},
    };
    for (const Case& c : cases) {
        Expansion e(c.rules);
        EXPECT_EQ(e.expander.expand_braces(c.text), c.alternatives) << c.text;
    }
}

TEST(WildcardBraces, UnclosedGroupAndRunaway) {
    std::string many;
    // Forty groups of two stand for 2^40 alternatives, over a trillion, so the expansion has to
    // give up early. With "{}" added the result would be empty, yet the work is as large; the
    // limit therefore has to count steps, not finished alternatives.
    for (int i = 0; i < 40; ++i) many += "{a,b}";
    const struct {
        std::string text;
        const char* err;
    } cases[] = {
        {"a{b,c", "} がありません。\n"},
        {"{a%}", "} がありません。\n"},
        {many, "メモリが足りません。\n"},
        {many + "{}", "メモリが足りません。\n"},
    };
    for (const auto& c : cases) {
        Expansion e(utf8);
        EXPECT_EQ(e.expander.expand_braces(c.text), std::nullopt) << c.text.substr(0, 20);
        EXPECT_EQ(e.capture.err, c.err) << c.text.substr(0, 20);
    }
}

/// The value of HOME a case gives: none for nullptr.
std::optional<std::string> home_value(const char* value) {
    // A std::string may not be built from a null pointer, so the unset case is split off first.
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(WildcardTilde, Table) {
    struct Case {
        const char* home;
        std::string word;
        std::string result;
    };
    // "~user" replaces the last component of HOME: with "/home/me", "~you" becomes "/home/you",
    // and a "/" at the end of HOME changes nothing. Only "/" ends the user name, so in "~\\x" the
    // backslash belongs to it. An unset HOME counts as the root for plain "~", and a "~" further
    // into the word is ordinary text.
    const Case cases[] = {
        {"/home/me", "~", "/home/me"},
        {"/home/me", "~/A.LZH", "/home/me/A.LZH"},
        {"/home/me/", "~/A.LZH", "/home/me/A.LZH"},
        {"/home/me", "~you/A.LZH", "/home/you/A.LZH"},
        {"/home/me/", "~you", "/home/you"},
        {"/home/me", "~\\x", "/home/\\x"},
        {"/home/me", "a~", "a~"},
        {"/", "~/x", "/x"},
        {nullptr, "~", "/"},
        {nullptr, "~/A", "/A"},
    };
    for (const Case& c : cases) {
        Expansion e(utf8, home_value(c.home));
        EXPECT_EQ(e.expander.expand_tilde(c.word), c.result) << c.word;
    }
}

TEST(WildcardTilde, NoParentDirectory) {
    // A user's directory is looked for beside HOME, so HOME needs a named directory above it;
    // "/home" has only the root and "home" nothing. The cast gives the list a single element type,
    // since a bare nullptr has a type of its own.
    for (const char* value : {static_cast<const char*>(nullptr), "/home", "/home/", "home"}) {
        Expansion e(utf8, home_value(value));
        EXPECT_EQ(e.expander.expand_tilde("~x"), std::nullopt) << (value ? value : "(unset)");
        EXPECT_EQ(e.capture.err, "ユーザ用のディレクトリが見つかりません。\n")
            << (value ? value : "(unset)");
    }
}

TEST(WildcardTilde, ResultAsLongAsAHostPath) {
    const size_t limit = host::path_limit();
    const std::string rest = "/abcdef";
    // The leading "/" and the 7 bytes of rest leave limit - 8 letters, so the expanded path is
    // exactly limit bytes long. The "g" added below makes it one byte too many.
    const std::string home = "/" + std::string(limit - rest.size() - 1, 'h');
    Expansion fits(utf8, home);
    EXPECT_EQ(fits.expander.expand_tilde("~" + rest).value_or("").size(), limit);
    Expansion over(utf8, home);
    EXPECT_EQ(over.expander.expand_tilde("~" + rest + "g"), std::nullopt);
    EXPECT_EQ(over.capture.err, "パス名が長すぎます。\n");
}

TEST(WildcardJoin, OneSeparatorAndTheLimit) {
    Expansion e(utf8);
    EXPECT_EQ(e.expander.join_path("", "A"), "/A");
    EXPECT_EQ(e.expander.join_path("/", "A"), "/A");
    EXPECT_EQ(e.expander.join_path(".", "A"), "./A");
    EXPECT_EQ(e.expander.join_path("a/", "b"), "a/b");
    const size_t limit = host::path_limit();
    // With limit - 2 bytes here, the separator and a one-byte name fill the limit exactly; the
    // two-byte name "xy" below goes over it.
    const std::string dir(limit - 2, 'd');
    EXPECT_EQ(e.expander.join_path(dir, "x").value_or("").size(), limit);
    EXPECT_EQ(e.expander.join_path(std::string(127, 'd'), "x").value_or("").size(), 129u);
    EXPECT_EQ(e.capture.err, "");
    const std::pair<std::string, std::string> too_long[] = {{dir, "xy"},
                                                            {std::string(limit + 1, 'd'), ""}};
    // A directory that is too long by itself is refused even with an empty name. The message
    // differs from the one expand_tilde writes for the same limit.
    for (const auto& [directory, name] : too_long) {
        Expansion over(utf8);
        EXPECT_EQ(over.expander.join_path(directory, name), std::nullopt);
        EXPECT_EQ(over.capture.err, "Path name length exceed\n");
    }
}

// These components are built by hand: a range code outside a set, a "*" code inside one, and a
// range with one bound missing. In the second the name's "A" equals the first member and the error
// is still expected, so a set has to be checked to its end even after a hit.
TEST(WildcardMatch, ComponentNoCompiledTextCanBe) {
    const struct {
        std::string component;
        const char* err;
    } cases[] = {
        {bytes({'A', 5, 'B'}), "internal\n"},
        {bytes({3, 2, 'A', 1}), "in set\n"},
        {bytes({3, 2, 5, 'A'}), "in set\n"},
    };
    for (const auto& c : cases) {
        Expansion e(utf8);
        EXPECT_EQ(e.expander.match_name("AB", c.component), std::nullopt) << c.err;
        EXPECT_EQ(e.capture.err, c.err);
    }
}

/// A directory of test files as the current directory.
class WildcardWords : public ::testing::Test {
protected:
    fs::path dir, old_cwd;

    void SetUp() override {
        // The random suffix keeps runs at the same time out of each other's files.
        dir = fs::temp_directory_path() /
              ("stamper-wildcard-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        old_cwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // The directory is left before it is removed. Otherwise the process would stand in a
        // deleted directory, and current_path() in the next SetUp would throw.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
    // A name ending in "/" makes a directory only: for "d[1]/" the parent path is "d[1]", which is
    // created, and opening the stream on the name then fails without an exception.
    static void put(const std::string& name) {
        fs::create_directories(fs::path(name).parent_path().empty() ? "."
                                                                    : fs::path(name).parent_path());
        std::ofstream(name) << "x";
    }

    // The result is a variant, so just one of words and exit is set.
    struct Expanded {
        std::optional<Words> words;
        std::optional<int> exit;
        std::string err;
    };
    static Expanded expand(const Words& words, TextRules rules = utf8,
                           const std::optional<std::string>& home = std::nullopt) {
        Capture capture;
        auto result = arguments::expand_wildcards(words, rules, home, capture.report);
        Expanded e;
        if (auto* found = std::get_if<Words>(&result)) e.words = *found;
        if (auto* exit = std::get_if<report::ExitRequest>(&result)) e.exit = exit->status;
        // Both streams are joined, so an expected empty err also shows that nothing went to
        // standard output.
        e.err = capture.err + capture.out;
        return e;
    }
};

TEST_F(WildcardWords, ExistingNamesPassAsTheyStand) {
    for (const char* name :
         {"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh", "*.lzh", "d[1]/", "b.lzh"})
        put(name);
    // A word left without a wildcard passes even though no such entry exists: "60%.lzh" loses its
    // "%" and "a{c}.lzh" its braces. Matches are expected in name order, not in the order the
    // files were made. An empty list stands for the error that nothing matched.
    const struct {
        Words words;
        Words expanded;
    } cases[] = {
        {{"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh"},
         {"x[1].lzh", "50%.lzh", "a{b}.lzh", "~old.lzh"}},
        // "*.lzh" is a file of its own name here
        {{"*.lzh"}, {"*.lzh"}},
        {{"d[1]", "d[1]/"}, {"d[1]", "d[1]/"}},
        {{"./x[1].lzh"}, {"./x[1].lzh"}},
        // names that are not there still expand
        {{"x[2].lzh"}, {}},
        {{"x%[1%].lz?"}, {"x[1].lzh"}},
        {{"60%.lzh", "a{c}.lzh", "~new.lzh"}, {"60.lzh", "ac.lzh", "/home/new.lzh"}},
        {{"[5x]*.lzh"}, {"50%.lzh", "x[1].lzh"}},
    };
    for (const auto& c : cases) {
        Expanded e = expand(c.words, utf8, "/home/me");
        if (c.expanded.empty()) {
            EXPECT_EQ(e.exit, 2) << c.words[0];
            EXPECT_EQ(e.err, "マッチするファイルやディレクトリがありません。\n") << c.words[0];
        } else {
            EXPECT_EQ(e.words, c.expanded) << c.words[0];
            EXPECT_EQ(e.err, "") << c.words[0];
        }
    }
}

// The look for an existing entry has to come before compilation, which refuses control bytes. In
// the other order this file could not be named at all.
TEST_F(WildcardWords, ExistingNameWithAControlByteIsNoError) {
    put("a\x01.lzh");
    EXPECT_EQ(expand({"a\x01.lzh"}).words, Words{"a\x01.lzh"});
    Expanded missing = expand({"b\x01.lzh"});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_EQ(missing.err, "無効な文字列です ' \x01.lzh ' 。\n");
}

// The limit holds for words without wildcards too, and no file of these names exists, so length
// alone decides. The limit itself is still taken; one byte more is an error.
TEST_F(WildcardWords, WordAsLongAsAHostPath) {
    const size_t limit = host::path_limit();
    const struct {
        std::string word;
        bool taken;
    } cases[] = {
        {std::string(512, 'a'), true},
        {std::string(limit, 'a'), true},
        {std::string(limit + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        Expanded e = expand({"prog", c.word});
        if (c.taken) {
            EXPECT_EQ(e.words, (Words{"prog", c.word})) << c.word.size();
            EXPECT_EQ(e.err, "") << c.word.size();
        } else {
            EXPECT_EQ(e.exit, 2) << c.word.size();
            EXPECT_EQ(e.err, "パス名が長すぎます。\n") << c.word.size();
        }
    }
}

TEST_F(WildcardWords, MatchesPathsOfAThousandBytesAndMore) {
    // Five components of 200 bytes: a path of 1000 bytes and more.
    const std::string component(200, 'd');
    std::string path = component;
    for (int i = 1; i < 5; ++i) path += "/" + component;
    put(path + "/a.lzh");
    // The path is 5 * 200 + 4 = 1004 bytes, and 1010 with the file name. The first word matches at
    // every level, the second only at the last. Both find the same file, and it is listed twice
    // because duplicates are kept.
    Expanded e = expand({"*/*/*/*/*/*.lzh", path + "/?.lzh"});
    EXPECT_EQ(e.words, (Words{path + "/a.lzh", path + "/a.lzh"})) << e.err;
}

}  // namespace
