/*
 * Checks the path cutting and the copy helpers against real files in a temporary directory. The
 * stream tests write a patterned input, copy from a chosen position and compare the bytes read
 * back after the output is closed. The whole-file tests look at contents, modification times and
 * what a failure leaves behind. Error reports are checked by capturing standard error, and the
 * global Settings is changed in one test and put back there.
 */
#include "rewrite/replace.h"

#include <gtest/gtest.h>

#include <string>

#include "lzh_builder.h"
#include "run.h"

namespace {

// A period counts only behind the last separator, and a colon is one: in "X.Y:Z" the final
// component starts at 4, the period is at 1, and the path stays whole.
TEST(StripExtension, CutsOnlyTheFinalComponentsExtension) {
    const struct { const char* path; const char* base; } cases[] = {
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
    for (const auto& c : cases) EXPECT_EQ(strip_extension(c.path), c.base) << c.path;
}

class Copy : public ::testing::Test {
protected:
    e2e::TempDir dir;
    fixture::Bytes pattern(size_t size) {
        fixture::Bytes bytes(size);
        // i * 7 alone would repeat every 256 bytes; the slow i / 251 term shifts it, so byte 0 is
        // 0 but byte 256 is 1 and a block copied from the wrong place shows.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        return bytes;
    }
    // A failed ASSERT here returns from this helper only, not from the calling test. Both files
    // are rewritten on each call, so loops can reuse the names.
    void open(host::File& in, host::File& out, const fixture::Bytes& bytes) {
        fixture::write_file(dir / "in", bytes);
        ASSERT_TRUE(in.open((dir / "in").c_str(), host::Mode::read));
        ASSERT_TRUE(out.open((dir / "out").c_str(), host::Mode::write_truncate));
    }
};

TEST_F(Copy, RestCopiesFromThePositionToTheEnd) {
    for (size_t size : {size_t(0), size_t(100), size_t(8192), size_t(16384), size_t(70000)}) {
        const fixture::Bytes bytes = pattern(size);
        host::File in, out;
        open(in, out, bytes);
        // Starts away from offset 0: of 100 bytes 33 are skipped and 67 must arrive. Size 0 covers
        // the empty input.
        const size_t skip = size / 3;
        ASSERT_TRUE(in.seek(int64_t(skip), 0));
        EXPECT_EQ(copy_rest(out, in, "out", "in"), 0) << size;
        // At the end already: nothing more, still done.
        EXPECT_EQ(copy_rest(out, in, "out", "in"), 0) << size;
        // Closed first so that buffered bytes are in the file when it is read back.
        out.close();
        EXPECT_EQ(fixture::read_file(dir / "out"), fixture::Bytes(bytes.begin() + skip, bytes.end()));
    }
}

TEST_F(Copy, BytesCopiesExactlyOrReportsAShortInput) {
    const fixture::Bytes bytes = pattern(20000);
    {
        host::File in, out;
        open(in, out, bytes);
        EXPECT_EQ(copy_bytes(out, in, "out", "in", 0), 0);
        EXPECT_EQ(copy_bytes(out, in, "out", "in", 12345), 0);
        out.close();
        EXPECT_EQ(fixture::read_file(dir / "out"), fixture::Bytes(bytes.begin(), bytes.begin() + 12345));
        // The input must stand right behind the copied bytes: rename_member reads the next member
        // header from there.
        EXPECT_EQ(in.tell(), 12345);
    }
    {
        host::File in, out;
        open(in, out, bytes);
        testing::internal::CaptureStderr();
        // Asks for 30000 bytes of a 20000-byte input.
        EXPECT_EQ(copy_bytes(out, in, "out", "in", 30000), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        // Compares only the start of the report, since the system's error text after it can vary.
        EXPECT_EQ(err.rfind(std::string(program_name) + ": fread(): in: ", 0), 0u) << err;
        out.close();
        // Everything that could be read was written.
        EXPECT_EQ(fixture::read_file(dir / "out"), bytes);
    }
}

TEST_F(Copy, FileKeepsTheSourceTimeOrTheGivenOne) {
    const fixture::Bytes bytes = pattern(9000);
    fixture::write_file(dir / "A.LZH", bytes);
    // A time long past, so a copy stamped with the current time would fail the check.
    e2e::set_mtime(dir / "A.LZH", 900000000);
    EXPECT_EQ(copy_file((dir / "A.BAK").c_str(), (dir / "A.LZH").c_str()), 0);
    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), bytes);
    EXPECT_EQ(e2e::mtime(dir / "A.BAK"), 900000000);

    const SettingsRecord saved = Settings;
    Settings.force = 1;  // the existing copy is replaced without a question
    EXPECT_EQ(copy_file_with_time((dir / "A.BAK").c_str(), (dir / "A.LZH").c_str(), 800000000), 0);
    Settings = saved;
    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), bytes);
    EXPECT_EQ(e2e::mtime(dir / "A.BAK"), 800000000);
}

TEST_F(Copy, FileFromAMissingSourceLeavesNoDestination) {
    testing::internal::CaptureStderr();
    // The stat() of the source fails before the destination is opened, so no empty B.BAK is
    // created.
    EXPECT_EQ(copy_file((dir / "B.BAK").c_str(), (dir / "B.LZH").c_str()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": stat(): "), std::string::npos) << err;
    EXPECT_FALSE(e2e::exists(dir / "B.BAK"));
}

}  // namespace
