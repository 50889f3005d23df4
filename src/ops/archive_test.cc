#include "ops/archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArchiveExtension, LzhLhaLzsOrPmaInAnyCaseOfTheFinalComponent) {
    const struct {
        const char* path;
        bool archive;
    } cases[] = {
        {"C:\\BIN\\STAMPER.EXE", false},
        {"/usr/bin/stamper", false},
        {"A:PROG", false},
        {"prog", false},
        {"dir/", false},
        {"", false},
        {"FOO.EXE", false},
        {"a/b.c/FOO", false},
        {"DIR.X\\FOO", false},
        {"C:FOO.x", false},
        {"FOO.", false},
        {"A.B.LZH", true},
        {".LZH", true},
        {"a.b/ARC.LZH", true},
        {"a.b/ARC", false},
        {"X.lHa", true},
        {"X.lzs", true},
        {"X.PmA", true},
        {"X.PM", false},
        {"X.LZH.BAK", false},
        {"dir/arc.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::has_archive_extension(c.path), c.archive) << c.path;
}

}  // namespace
