#include "ops/archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathNames, BaseNameAndExtensionOfTheFinalComponent) {
    const struct {
        const char* path;
        const char* base;       ///< after the last '/', '\\' or ':'
        const char* extension;  ///< from the base name's last '.' on
        bool archive;           ///< .LZH, .LHA, .LZS or .PMA in any case
    } cases[] = {
        {"C:\\BIN\\STAMPER.EXE", "STAMPER.EXE", ".EXE", false},
        {"/usr/bin/stamper", "stamper", "", false},
        {"A:PROG", "PROG", "", false},
        {"prog", "prog", "", false},
        {"dir/", "", "", false},
        {"", "", "", false},
        {"FOO.EXE", "FOO.EXE", ".EXE", false},
        {"a/b.c/FOO", "FOO", "", false},
        {"DIR.X\\FOO", "FOO", "", false},
        {"C:FOO.x", "FOO.x", ".x", false},
        {"FOO.", "FOO.", ".", false},
        {"A.B.LZH", "A.B.LZH", ".LZH", true},
        {".LZH", ".LZH", ".LZH", true},
        {"a.b/ARC.LZH", "ARC.LZH", ".LZH", true},
        {"a.b/ARC", "ARC", "", false},
        {"X.lHa", "X.lHa", ".lHa", true},
        {"X.lzs", "X.lzs", ".lzs", true},
        {"X.PmA", "X.PmA", ".PmA", true},
        {"X.PM", "X.PM", ".PM", false},
        {"X.LZH.BAK", "X.LZH.BAK", ".BAK", false},
        {"dir/arc.bak", "arc.bak", ".bak", false},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ops::base_name(c.path), c.base) << c.path;
        EXPECT_EQ(ops::file_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(ops::has_archive_extension(c.path), c.archive) << c.path;
    }
    EXPECT_TRUE(ops::has_extension("dir/arc.bak", ".BAK"));
    EXPECT_FALSE(ops::has_extension("dir/arc.bak", ".BA"));
    EXPECT_FALSE(ops::has_extension("dir.bak/arc", ".BAK"));
}

}  // namespace
