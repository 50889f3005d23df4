// The helpers of every operation that writes beside an archive.
#include "ops/files.h"

#include <gtest/gtest.h>

#include <string>

#include "lzh_builder.h"
#include "report/capture.h"
#include "run.h"

namespace {

/// Answers from a string.
class Keys final : public ops::Prompt {
public:
    explicit Keys(std::string keys) : keys_(std::move(keys)) {}
    // The cast to uint8_t keeps a byte of 0x80 or more from coming out negative, so -1 stands only
    // for keys that have run out, as an empty string gives at once.
    int key() override { return next_ < keys_.size() ? uint8_t(keys_[next_++]) : -1; }

private:
    std::string keys_;
    size_t next_ = 0;
};

class Files : public ::testing::Test {
protected:
    e2e::TempDir dir;
    report::Capture capture;
    ops::Options options;
    report::Reporter& reporter = capture.report;
    const host::Zone zone{host::environment_variable("TZ")};

    fixture::Bytes pattern(size_t size) {
        fixture::Bytes bytes(size);
        // Multiplying by 7 alone would repeat every 256 bytes; the i / 251 term shifts the
        // sequence, so a block copied from the wrong place shows. Byte 0 is 0, but byte 256 is
        // 1792 + 1, cut to 1.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        return bytes;
    }
};

TEST_F(Files, OverwriteQuestionTakesYAndEchoesTheKeyBesideIt) {
    const struct {
        const char* keys;
        bool yes;
        const char* echo;
    } cases[] = {
        {"y", true, "y"},  {"Y", true, "Y"},    {"n", false, "n"},
        {"\n", false, ""}, {"\x1B", false, ""}, {"", false, ""},
    };
    for (const auto& c : cases) {
        capture.out.clear();
        capture.err.clear();
        Keys keys(c.keys);
        ops::Context context{options, reporter, keys, zone};
        EXPECT_EQ(ops::ask_overwrite("A.BAK", "A.LZH", context), c.yes) << c.keys;
        EXPECT_EQ(capture.out, "");
        const std::string question = std::string(
                                         "A.BAK というファイルが存在していますが、\n"
                                         "上書きしてもよろしいですか？ [Y / Other] ") +
                                     c.echo + "\n";
        // Only a refusal adds a line, and it names the subject A.LZH, not the target A.BAK. Enter,
        // escape and the end of the keys are refusals that echo nothing.
        EXPECT_EQ(capture.err,
                  c.yes ? question : question + "stamper: A.LZH\t : スキップします。\n");
    }
}

TEST_F(Files, CopyReportedCopiesTheRestOrExactlyACount) {
    const fixture::Bytes bytes = pattern(70000);
    fixture::write_file(dir / "in", bytes);
    Keys keys("");
    ops::Context context{options, reporter, keys, zone};
    for (int64_t count : {int64_t(-1), int64_t(0), int64_t(12345), int64_t(69000)}) {
        host::File in, out;
        ASSERT_FALSE(in.open((dir / "in").c_str(), host::Mode::read));
        ASSERT_FALSE(out.open((dir / "out").c_str(), host::Mode::write_truncate));
        ASSERT_FALSE(in.seek(1000, host::Whence::start));
        EXPECT_TRUE(ops::copy_reported(out, in, "out", "in", count, context)) << count;
        ASSERT_FALSE(out.close());
        // -1 copies to the end, 12345 stops at 13345, and 69000 is exactly the rest, 70000 - 1000,
        // so it must not count as a short read.
        const size_t end = count < 0 ? bytes.size() : size_t(1000 + count);
        EXPECT_EQ(fixture::read_file(dir / "out"),
                  fixture::Bytes(bytes.begin() + 1000, bytes.begin() + long(end)));
    }
    // A count past the end is a read failure, after all that could be read.
    host::File in, out;
    ASSERT_FALSE(in.open((dir / "in").c_str(), host::Mode::read));
    ASSERT_FALSE(out.open((dir / "out").c_str(), host::Mode::write_truncate));
    // Both files are opened afresh, so the input stands at 0 and 80000 asks for 10000 bytes more
    // than there are.
    EXPECT_FALSE(ops::copy_reported(out, in, "out", "in", 80000, context));
    // Searching from position 0 tests for a prefix, which leaves the system's error text open. It
    // also shows that the copies above reported nothing.
    EXPECT_EQ(capture.err.rfind("stamper: fread(): in: ", 0), 0u) << capture.err;
    ASSERT_FALSE(out.close());
    EXPECT_EQ(fixture::read_file(dir / "out"), bytes);
}

TEST_F(Files, CopyFileGivesTheTimeAndReplacesOnlyWhenAsked) {
    const fixture::Bytes bytes = pattern(9000);
    fixture::write_file(dir / "A.LZH", bytes);
    ASSERT_TRUE(e2e::set_mode(dir / "A.LZH", 0640));
    Keys keys("n");
    ops::Context context{options, reporter, keys, zone};
    // A.BAK does not exist yet, so no question is asked and the one key is left for the second
    // call.
    EXPECT_EQ(ops::copy_file(dir / "A.BAK", dir / "A.LZH", 900000000, context), ops::Outcome::done);
    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), bytes);
    EXPECT_EQ(e2e::mtime(dir / "A.BAK"), 900000000);
    // An existing copy stays when the question is declined.
    fixture::write_file(dir / "A.LZH", pattern(10));
    EXPECT_EQ(ops::copy_file(dir / "A.BAK", dir / "A.LZH", 800000000, context),
              ops::Outcome::ignored);
    // The source now has 10 bytes, so a replaced backup would show in its contents.
    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), bytes);
    // Nothing but the two files: no temporary file is left.
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"A.BAK", "A.LZH"}));
}

TEST_F(Files, CopyFileFromAMissingSourceLeavesNoDestination) {
    Keys keys("");
    ops::Context context{options, reporter, keys, zone};
    EXPECT_EQ(ops::copy_file(dir / "B.BAK", dir / "B.LZH", 0, context), ops::Outcome::failed);
    EXPECT_NE(capture.err.find(": stat(): "), std::string::npos) << capture.err;
    // An empty directory rules out a leftover temporary file as well as B.BAK.
    EXPECT_TRUE(e2e::list_dir(dir.path()).empty());
}

}  // namespace
