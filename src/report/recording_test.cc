// A recording written out later gives the streams what direct writing gives.
#include "report/recording.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "report/capture.h"

namespace {

/// Messages of every kind, to both streams, a system error text among them.
void say_things(report::Reporter& r) {
    r.out(report::Level::errors, "%s: %s\t : one\n", r.program(), "A.LZH");
    r.err_always("two %d\n", 2);
    r.out_buffered("three ");
    r.out_buffered("four\n");
    r.flush_out();
    r.call_failed(report::Level::errors, "%s: fopen(): ", "B.LZH", host::Error(ENOENT));
    r.out_always("five\n");
}

TEST(Recording, ReplayedItWritesWhatTheReporterWouldHave) {
    // Each case: the stream that fails (none, out, err) from the start.
    for (int failing = 0; failing < 3; ++failing) {
        report::Capture direct;
        report::Capture later;
        for (report::Capture* c : {&direct, &later}) {
            if (failing == 1) c->out_failure = host::Error(EPIPE);
            if (failing == 2) c->err_failure = host::Error(ENOSPC);
        }
        say_things(direct.report);

        report::Recording kept;
        report::Reporter recorder("stamper", 1, false, kept);
        say_things(recorder);
        EXPECT_FALSE(recorder.output_failed());
        EXPECT_FALSE(kept.empty());
        EXPECT_EQ(later.out, "");
        later.report.replay(kept);
        EXPECT_EQ(later.out, direct.out) << failing;
        EXPECT_EQ(later.err, direct.err) << failing;
        EXPECT_EQ(later.report.output_failed(), direct.report.output_failed());
        kept.clear();
        EXPECT_TRUE(kept.empty());
    }
}

TEST(Recording, TheFailureOfStandardOutputIsSaidOnceWhereItHappened) {
    report::Capture direct;
    report::Capture later;
    report::Recording first;
    report::Recording second;
    report::Reporter one("stamper", 1, false, first);
    report::Reporter two("stamper", 1, false, second);
    one.out_always("a\n");
    two.out_always("b\n");
    two.err_always("c\n");
    later.report.replay(first);
    direct.report.out_always("a\n");
    direct.out_failure = later.out_failure = host::Error(EPIPE);
    direct.report.out_always("b\n");
    direct.report.err_always("c\n");
    later.report.replay(second);
    EXPECT_EQ(later.out, "a\n");
    EXPECT_EQ(later.err, direct.err);
    // The failure of standard output is said before c, as it was met first.
    EXPECT_NE(later.err.find("fwrite()"), std::string::npos) << later.err;
    EXPECT_TRUE(later.err.ends_with("\nc\n"));
}

}  // namespace
