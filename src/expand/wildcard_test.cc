// The pure pieces of wildcard expansion: compiling, matching, braces, "~"
// and joining, under the UTF-8 and the Shift-JIS text rules.
#include "expand/wildcard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wildcard::compile_pattern;
using wildcard::expand_braces;
using wildcard::expand_tilde;
using wildcard::join_path;
using wildcard::match_name;

/// Sets the text rules for one test and restores the locale's afterwards.
class TextRules {
public:
    // The override is a global that the wildcard functions read on each call, so the object has to
    // stay alive until the last call under test. The destructor writes -1 rather than the previous
    // value, so these objects do not nest.
    explicit TextRules(int rules) { wildcard::text_rules_override = rules; }
    ~TextRules() { wildcard::text_rules_override = -1; }
};

constexpr int utf8 = 0;
constexpr int sjis = 1;

// Builds expected values from integers because they may hold a zero byte, which would end a string
// literal early: bytes({3, 0}) is two bytes long, the compiled form of "[]".
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// The count byte of a set counts body bytes, not members: "[A-CX]" has the body 5, A, C, X and so
// the count 4. A "-" stands for itself at either end of a set, right after a finished range, or
// when written as %2D. A set left open ends with the text. Literals are split after "\x02" because
// a following "b" would be read as part of the hex escape.
TEST(WildcardCompile, Table) {
    struct Case { int rules; std::string text; std::string compiled; };
    const Case cases[] = {
        {utf8, "*.LZH", "\x01.LZH"},
        {utf8, "a?b/c", "a\x02" "b/c"},
        {utf8, "[A-CX]", bytes({3, 4, 5, 'A', 'C', 'X'})},
        {utf8, "[%A]", bytes({4, 1, 'A'})},
        {utf8, "[-A]", bytes({3, 2, '-', 'A'})},
        {utf8, "[A-]", bytes({3, 2, 'A', '-'})},
        {utf8, "[--A]", bytes({3, 3, '-', '-', 'A'})},
        {utf8, "[A-C-E]", bytes({3, 5, 5, 'A', 'C', '-', 'E'})},
        {utf8, "[a%2D%41-%5A]x", bytes({3, 5, 'a', '-', 5, 'A', 'Z', 'x'})},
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
        TextRules rules(c.rules);
        EXPECT_EQ(compile_pattern(c.text), c.compiled) << c.text;
    }
}

// Upper-casing must step by whole characters: turning the second byte 0x61 into 0x41 would give a
// different character. Codes and count bytes pass through unchanged, so "[a-z]" keeps its count 3
// and its range code while the bounds become A and Z.
TEST(WildcardCompile, UpperCasesLettersOutsideDoubleByteCharacters) {
    TextRules rules(sjis);
    // "\x82\x61" is one character whose second byte is "a": left alone.
    EXPECT_EQ(wildcard::upper_case_pattern(compile_pattern("a\x82\x61[a-z]*.lzh")),
              "A\x82\x61" + bytes({3, 3, 5, 'A', 'Z', 1}) + ".LZH");
}

// EXPECT_EXIT runs each call in a child process and matches the pattern against its error output,
// so the exit does not end the test run. A raw byte 0x01 in a word is refused because it could not
// be told from ANY_STRING.
TEST(WildcardCompileDeathTest, InvalidWords) {
    TextRules rules(utf8);
    EXPECT_EXIT(compile_pattern("ab\x01z"), testing::ExitedWithCode(1),
                "^無効な文字列です ' \x01z ' 。\n$");
    EXPECT_EXIT(compile_pattern("[日]"), testing::ExitedWithCode(1), "^漢字は .... の中では使えません。\n$");
    EXPECT_EXIT(compile_pattern("[%%日]"), testing::ExitedWithCode(1), "漢字は");
    // 300 members do not fit the one-byte count, which ends at 255, so the word is refused instead
    // of being compiled with a wrapped count.
    std::string wide = "x[" + std::string(300, 'A') + "]";
    EXPECT_EXIT(compile_pattern(wide), testing::ExitedWithCode(1), "^無効な文字列です ' \\[AAA");
}

TEST(WildcardCompileDeathTest, DoubleByteInSetUnderShiftJis) {
    TextRules rules(sjis);
    EXPECT_EXIT(compile_pattern("[\x95\x5C]"), testing::ExitedWithCode(1), "漢字は");
}

// A leading "_" in a name is matched only by a literal "_", not by "*", "?" or a set, negated ones
// included. Further on, "A*" and "A?B" do accept it, but a "?" directly after "*" does not. An
// empty set matches nothing.
TEST(WildcardMatch, Table) {
    struct Case { int rules; std::string name; std::string pattern; bool matches; };
    // Guards the running time: six "a" can be placed among 200 in about 82 billion ways, so a
    // matcher that tried every split of every "*" would not finish the failing row.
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
        TextRules rules(c.rules);
        // match_name upper-cases only the name, so the component must be upper-cased first;
        // without this step "*.lzh" would not match "A.LZH".
        std::string component = wildcard::upper_case_pattern(compile_pattern(c.pattern));
        EXPECT_EQ(match_name(c.name, component), c.matches) << c.name << " ~ " << c.pattern;
    }
}

// The leftmost group varies slowest. An empty alternative counts before a comma but not before the
// closing brace: "x{,a}" gives two words, "x{a,}" one and "x{}y" none. Escapes are honoured but
// left in the result, since compile_pattern decodes them later.
TEST(WildcardBraces, Table) {
    struct Case { int rules; std::string text; std::vector<std::string> alternatives; };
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
        TextRules rules(c.rules);
        EXPECT_EQ(expand_braces(c.text), c.alternatives) << c.text;
    }
}

TEST(WildcardBracesDeathTest, UnclosedGroupAndRunaway) {
    TextRules rules(utf8);
    EXPECT_EXIT(expand_braces("a{b,c"), testing::ExitedWithCode(1), "^\\} がありません。\n$");
    EXPECT_EXIT(expand_braces("{a%}"), testing::ExitedWithCode(1), "がありません");
    std::string many;
    // Forty groups of two would give 2^40, about 1.1 trillion, alternatives, so the expansion has
    // to stop before building them. Appending "{}" would leave no result at all, yet the limit
    // still applies on the way there.
    for (int i = 0; i < 40; ++i) many += "{a,b}";
    EXPECT_EXIT(expand_braces(many), testing::ExitedWithCode(1), "^メモリが足りません。\n$");
    EXPECT_EXIT(expand_braces(many + "{}"), testing::ExitedWithCode(1), "^メモリが足りません。\n$");
}

/// Sets or removes HOME for one test.
class Home {
public:
    explicit Home(const char* value) {
        // The old value is copied into a string before the change, as setenv and unsetenv may
        // invalidate the pointer from getenv.
        const char* old = std::getenv("HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~Home() {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    // Tells an unset HOME from an empty one, so that the destructor restores the right state.
    bool had_ = false;
    std::string old_;
};

// "~you" replaces the last component of HOME, a trailing slash aside: "/home/me/" gives
// "/home/you". Only "/" ends the user name, so a backslash belongs to it. Without HOME, "~" is the
// root.
TEST(WildcardTilde, Table) {
    struct Case { const char* home; std::string word; std::string result; };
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
        Home home(c.home);
        EXPECT_EQ(expand_tilde(c.word), c.result) << c.word;
    }
}

TEST(WildcardTildeDeathTest, NoParentDirectory) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce. Each value lacks a directory above the last component other than the root, so "~x"
    // has nowhere to go.
    for (const char* value : {static_cast<const char*>(nullptr), "/home", "/home/", "home"}) {
        Home home(value);
        EXPECT_EXIT(expand_tilde("~x"), testing::ExitedWithCode(1),
                    "^ユーザ用のディレクトリが見つかりません。\n$")
            << (value ? value : "(unset)");
    }
    // HOME is 506 bytes here and "/abcdef" adds 7, making 513. The temporary string may die after
    // this line because setenv copies the value.
    Home home(("/" + std::string(505, 'h')).c_str());
    EXPECT_EXIT(expand_tilde("~/abcdef"), testing::ExitedWithCode(1), "^パス名が長すぎます。\n$");
}

TEST(WildcardJoin, OneSeparatorAndTheLimit) {
    EXPECT_EQ(join_path("", "A"), "/A");
    EXPECT_EQ(join_path("/", "A"), "/A");
    EXPECT_EQ(join_path(".", "A"), "./A");
    EXPECT_EQ(join_path("a/", "b"), "a/b");
    // 124 bytes, the separator and one letter make 126, the longest path accepted; a second letter
    // makes 127 and exits.
    std::string dir(124, 'd');
    EXPECT_EQ(join_path(dir, "x").size(), 126u);
    EXPECT_EXIT(join_path(dir, "xy"), testing::ExitedWithCode(1), "^Path name length exceed\n$");
    EXPECT_EXIT(join_path(std::string(127, 'd'), ""), testing::ExitedWithCode(1), "Path name length exceed");
}

}  // namespace
