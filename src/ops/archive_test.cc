#include "ops/archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BaseName, AfterTheLastSeparatorOrColon) {
    EXPECT_STREQ(ops::base_name("C:\\BIN\\STAMPER.EXE"), "STAMPER.EXE");
    EXPECT_STREQ(ops::base_name("/usr/bin/stamper"), "stamper");
    EXPECT_STREQ(ops::base_name("A:PROG"), "PROG");
    EXPECT_STREQ(ops::base_name("prog"), "prog");
    EXPECT_STREQ(ops::base_name("dir/"), "");
}

TEST(FileExtension, OfTheFinalComponentOnly) {
    EXPECT_EQ(ops::file_extension("a.b/ARC.LZH"), ".LZH");
    EXPECT_EQ(ops::file_extension("a.b/ARC"), "");
    EXPECT_TRUE(ops::has_extension("dir/arc.bak", ".BAK"));
    EXPECT_TRUE(ops::has_archive_extension("X.lHa"));
    EXPECT_FALSE(ops::has_archive_extension("X.LZH.BAK"));
}

}  // namespace
