// The reporter: thresholds, the output encoding, and the error texts.
#include "report/reporter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

#include "report/capture.h"

namespace {

// Each row expects the part of "ecft" its verbosity lets through: a message of level n appears
// from verbosity n on, so 2 gives "ec" and 0 gives nothing.
TEST(Reporter, WritesAboveTheLevelOnly) {
    const struct {
        int verbosity;
        const char* out;
    } cases[] = {
        {0, ""}, {1, "e"}, {2, "ec"}, {3, "ecf"}, {4, "ecft"},
    };
    for (const auto& c : cases) {
        // The capture gathers text across calls, so each row needs its own.
        report::Capture capture(c.verbosity);
        report::Reporter& r = capture.report;
        r.out(report::Level::errors, "e");
        r.out(report::Level::changes, "c");
        r.out(report::Level::findings, "f");
        r.out(report::Level::traces, "t");
        EXPECT_EQ(capture.out, c.out) << c.verbosity;
        // Not bound to a level: this must appear even at verbosity 0.
        r.err_always("%s", "!");
        EXPECT_EQ(capture.err, "!");
    }
}

TEST(Reporter, MessageTextsInCp932ArgumentsAsTheyAre) {
    report::Capture capture;
    report::Reporter cp932("stamper", 1, true, capture);
    // A Shift-JIS name is written as its bytes, the message text as CP932.
    cp932.out_always("%s: %s\t : スキップします。\n", cp932.program(), "\x95\x5C.LZH");
    // ス becomes 83 58 and so on, two bytes a character, while the argument's 95 5C passes through
    // unconverted.
    EXPECT_EQ(
        capture.out,
        "stamper: \x95\x5C.LZH\t : \x83\x58\x83\x4C\x83\x62\x83\x76\x82\xB5\x82\xDC\x82\xB7\x81\x42\n");
}

TEST(Reporter, ErrorTextsOfTheMsDosTableOrTheSystems) {
    report::Capture capture;
    report::Reporter& r = capture.report;
    // These two texts are expected whatever the locale, unlike the ENOSPC and EIO ones below.
    EXPECT_EQ(r.text_of(host::Error(ENOENT)), "ファイルまたはディレクトリが見つかりません");
    EXPECT_EQ(r.text_of(host::Error(EACCES)), "アクセスが拒否されました");
    EXPECT_EQ(r.text_of(host::Error(0)), "原因不明のエラーです");
    // No MS-DOS counterpart: the system's own words, never those of 0;
    // English where the Japanese locale is not installed.
    const bool japanese = std::string(std::setlocale(LC_MESSAGES, nullptr)).rfind("ja_JP", 0) == 0;
    EXPECT_EQ(r.text_of(host::Error(ENOSPC)),
              japanese ? "デバイスに空き領域がありません" : "No space left on device");
    // The format takes the program name; the file name, a colon, the error text and the newline
    // follow it.
    r.call_failed(report::Level::errors, "%s: fopen(): ", "A.LZH", host::Error(EIO));
    EXPECT_EQ(capture.err, japanese ? "stamper: fopen(): A.LZH: 入力/出力エラーです\n"
                                    : "stamper: fopen(): A.LZH: Input/output error\n");
}

TEST(Reporter, AFailedStandardOutputIsSaidOnceOnStandardError) {
    report::Capture capture;
    report::Reporter& r = capture.report;
    r.out_always("before\n");
    EXPECT_FALSE(r.output_failed());
    // From here on writes to the captured output fail, so "before" is all it may hold at the end.
    capture.out_failure = host::Error(EPIPE);
    r.out(report::Level::errors, "lost\n");
    r.out_always("lost too\n");
    r.flush_out();
    // Two writes and a flush came after the failure, yet the comparison of the whole error text
    // below allows one report.
    EXPECT_TRUE(r.output_failed());
    EXPECT_EQ(capture.out, "before\n");
    EXPECT_EQ(capture.err,
              "stamper: fwrite(): 標準出力: " + host::system_error_text(host::Error(EPIPE)) + "\n");
}

TEST(Reporter, AFailedStandardErrorFailsTheOutputSilently) {
    report::Capture capture;
    report::Reporter& r = capture.report;
    // With standard error itself failing there is nowhere to report, so the flag is the only
    // trace.
    capture.err_failure = host::Error(ENOSPC);
    r.err_always("question? ");
    EXPECT_TRUE(r.output_failed());
    // The flag is set by now, but standard output works and must still take text.
    r.out_always("still written\n");
    EXPECT_EQ(capture.out, "still written\n");
    EXPECT_EQ(capture.err, "");
}

}  // namespace
