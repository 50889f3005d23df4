#include "ops/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    char option;  // 'c' or 'C'
    int level;
    std::string before;
    std::string after;
    int result;
};

/// Runs one conversion the way the edit pass does.
int convert(char option, int level, std::string& text) {
    return option == 'C' ? ops::convert_member_name(text.data(), level)
                         : ops::change_name_case(text.data(), level);
}

class NameConversion : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameConversion, ConvertsInPlaceKeepingLength) {
    const NameCase& c = GetParam();
    std::string text = c.before;
    const size_t length = text.size();
    EXPECT_EQ(convert(c.option, c.level, text), c.result) << c.before;
    EXPECT_EQ(text, c.after) << "-" << c.option << " " << c.level << " " << c.before;
    EXPECT_EQ(text.size(), length);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, NameConversion,
                         ::testing::Values(NameCase{'c', 1, "readme.txt", "README.txt", 1},
                                           NameCase{'c', 2, "readme.txt", "readme.TXT", 1},
                                           NameCase{'c', 3, "a.tar.gz", "A.TAR.GZ", 1},
                                           NameCase{'c', 4, "readme.txt", "Readme.Txt", 1},
                                           NameCase{'c', 9, "README.TXT", "readme.TXT", 1},
                                           NameCase{'c', 12, "README.TXT", "rEADME.tXT", 1},
                                           NameCase{'c', 2, "Makefile", "Makefile", 0},
                                           NameCase{'c', 8, "README.TXT", "README.TXT", 0},
                                           NameCase{'C', 1, "/usr/lib", "_usr/lib", 1},
                                           NameCase{'C', 2, "my file+1.txt", "my_file_1.txt", 1},
                                           NameCase{'C', 4, "a.tar.gz", "a_tar.gz", 1},
                                           NameCase{'C', 4, "x.y/../z.w", "x_y/../z.w", 1},
                                           NameCase{'C', 4, "../a.b", "__/a.b", 1},
                                           NameCase{'C', 4, "name.txt", "name.txt", 0}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, NameConversion,
    ::testing::Values(NameCase{'c', 15, "", "", 0}, NameCase{'C', 7, "", "", 0},
                      NameCase{'c', 4, ".profile", ".Profile", 1},
                      NameCase{'c', 2, "name.", "name.", 0}, NameCase{'C', 1, "/a/b", "_a/b", 1},
                      NameCase{'C', 1, "\\a", "_a", 1},
                      NameCase{'C', 1,
                               "\xFF"
                               "a",
                               "_a", 1},
                      NameCase{'C', 1, "a/b", "a/b", 0},
                      // Every special character, and nothing else.
                      NameCase{'C', 2, "\"%+,-; <=>[]`|.x", "______________.x", 1},
                      NameCase{'C', 2, "a_b#c.txt", "a_b#c.txt", 0},
                      // Double-byte characters whose second byte is special stay whole.
                      NameCase{'C', 2, "\x83[\x83]\x83`\x83|", "\x83[\x83]\x83`\x83|", 0},
                      NameCase{'C', 2, "\xE0[", "\xE0[", 0},
                      // A lead byte without a second byte is a single byte.
                      NameCase{'C', 2, "\x83 ", "\x83_", 1},
                      // Full-width letters change case in node and extension ...
                      NameCase{'c', 1, "\x82\x81\x82\x9A.x", "\x82\x60\x82\x79.x", 1},
                      NameCase{'c', 9, "\x82\x60.\x82\x79", "\x82\x81.\x82\x79", 1},
                      NameCase{'c', 2, "a.\x82\x81", "a.\x82\x60", 1},
                      // ... but not as first letters.
                      NameCase{'c', 4, "\x82\x81.b", "\x82\x81.B", 1},
                      // The second byte of a double-byte character is never a letter.
                      NameCase{'c', 1,
                               "\x83"
                               "a",
                               "\x83"
                               "a",
                               0},
                      // Half-width katakana and other bytes stay.
                      NameCase{'c', 3, "\xB1\xB2z.\xA0q", "\xB1\xB2Z.\xA0Q", 1},
                      // A lead byte before the period does not swallow it.
                      NameCase{'c', 3, "a\x83.b", "A\x83.B", 1},
                      // Relative steps: "/./" stays, and one at the very end does not
                      // run past the text.
                      NameCase{'C', 4, "a.b/./c.d", "a_b/./c.d", 1},
                      NameCase{'C', 4, "y./...", "y_/...", 1},
                      NameCase{'C', 4, "a.b\\..\\c.d", "a_b\\..\\c.d", 1},
                      NameCase{'C', 4, "a.b:..x.y", "a_b:..x.y", 1}));

TEST(NameConversion, CombinedInPassOrder) {
    std::string text = "a.tar.gz";
    EXPECT_TRUE(ops::convert_member_name(text.data(), 4));
    EXPECT_TRUE(ops::change_name_case(text.data(), 3));
    EXPECT_EQ(text, "A_TAR.GZ");
}

TEST(NameConversion, LongNamesAndExtensionsConvertWhole) {
    std::string text = std::string(200, 'a') + "." + std::string(54, 'b');
    EXPECT_EQ(convert('c', 3, text), 1);
    EXPECT_EQ(text, std::string(200, 'A') + "." + std::string(54, 'B'));
}

TEST(NameConversion, UpperAndLowerSjisWholeText) {
    std::string text =
        "ab.C\x82\x81\x82\x60\x81"
        "a";
    ops::upper_sjis(text.data());
    EXPECT_EQ(text,
              "AB.C\x82\x60\x82\x60\x81"
              "a");
    ops::lower_sjis(text.data());
    EXPECT_EQ(text,
              "ab.c\x82\x81\x82\x81\x81"
              "a");
    // A lead byte at the end stops the walk.
    std::string tail = "a\x82";
    ops::upper_sjis(tail.data());
    EXPECT_EQ(tail, "A\x82");
}

}  // namespace
