/*
 * Checks the path helpers against tables of paths and expected results, covering drive letters,
 * both slashes, empty paths and dots in directory names. Each table runs through one loop that
 * prints the path on failure, so a new case needs only a new row.
 */
#include "text/path_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A lone final dot is still an extension: FOO. gives "." and not an empty string.
TEST(PathNames, BaseNameAndExtensionOfTheFinalComponent) {
    const struct {
        const char* path;
        const char* base;       ///< after the last '/', '\\' or ':'
        const char* extension;  ///< from the base name's last '.' on
    } cases[] = {
        {"C:\\BIN\\STAMPER.EXE", "STAMPER.EXE", ".EXE"},
        {"/usr/bin/stamper", "stamper", ""},
        {"A:PROG", "PROG", ""},
        {"prog", "prog", ""},
        {"dir/", "", ""},
        {"", "", ""},
        {"FOO.EXE", "FOO.EXE", ".EXE"},
        {"a/b.c/FOO", "FOO", ""},
        {"DIR.X\\FOO", "FOO", ""},
        {"C:FOO.x", "FOO.x", ".x"},
        {"FOO.", "FOO.", "."},
        {"A.B.LZH", "A.B.LZH", ".LZH"},
        {".LZH", ".LZH", ".LZH"},
        {"a.b/ARC.LZH", "ARC.LZH", ".LZH"},
        {"a.b/ARC", "ARC", ""},
        {"X.lHa", "X.lHa", ".lHa"},
        {"X.lzs", "X.lzs", ".lzs"},
        {"X.PmA", "X.PmA", ".PmA"},
        {"X.PM", "X.PM", ".PM"},
        {"X.LZH.BAK", "X.LZH.BAK", ".BAK"},
        {"dir/arc.bak", "arc.bak", ".bak"},
    };
    for (const auto& c : cases) {
        // base_name returns a pointer into the path, so the text has to be compared, not the
        // address.
        EXPECT_STREQ(text::base_name(c.path), c.base) << c.path;
        EXPECT_EQ(text::file_extension(c.path), c.extension) << c.path;
    }
    EXPECT_TRUE(text::has_extension("dir/arc.bak", ".BAK"));
    // The whole extension must match; .BA is only the start of .bak, and the differing sizes
    // settle it.
    EXPECT_FALSE(text::has_extension("dir/arc.bak", ".BA"));
    EXPECT_FALSE(text::has_extension("dir.bak/arc", ".BAK"));
}

// A name that is nothing but an extension leaves only what stands before it: dir/.LZH has its dot
// at index 4, equal to the component's start, and becomes dir/.
TEST(StripExtension, CutsOnlyTheFinalComponentsExtension) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"C:\\ARC\\FOO.EXE", "C:\\ARC\\FOO"},
        {"A.B.LZH", "A.B"},
        {"FOO", "FOO"},
        {"DIR.X\\FOO", "DIR.X\\FOO"},
        {"a.d/arc", "a.d/arc"},
        {"dir/arc.lzh", "dir/arc"},
        {".LZH", ""},
        {"dir/.LZH", "dir/"},
        {"C:FOO.LZH", "C:FOO"},
        {"X.Y:Z", "X.Y:Z"},
        // A second byte 0x5C is taken for a separator, byte-wise.
        {"\x95\\A", "\x95\\A"},
        {"\x95\\A.LZH", "\x95\\A"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::strip_extension(c.path), c.base) << c.path;
}

TEST(AsciiEqualIgnoringCase, OnlyAsciiLettersFold) {
    EXPECT_TRUE(text::ascii_equal_ignoring_case("Trimmer", "TRIMMER"));
    // Seven letters against six: the size check answers before a letter is compared, so a common
    // prefix is not enough.
    EXPECT_FALSE(text::ascii_equal_ignoring_case("trimmer", "trimme"));
    // Only ASCII: the UTF-8 letters é and É stay apart.
    EXPECT_FALSE(text::ascii_equal_ignoring_case("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
