// The progress line: when it is drawn, how it is taken away before other
// messages and at the end, the summary, and the cut to the terminal's width.
#include "report/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report/reporter.h"

namespace {

using report::PathResult;
using report::Progress;

/// Every write, in order, "E:" for standard error and "O:" for standard
/// output.
class Recording final : public report::Sink {
public:
    void write(host::Stream stream, std::string_view bytes) override {
        // The prefix keeps both streams in one ordered list, so a test can see that the line was
        // erased before a message went to standard output.
        writes.push_back((stream == host::Stream::err ? "E:" : "O:") + std::string(bytes));
    }
    void flush(host::Stream) override {}
    host::Error failure(host::Stream) const override { return host::Error(); }

    /// The writes since the last call.
    std::vector<std::string> take() { return std::exchange(writes, {}); }

    std::vector<std::string> writes;
};

/// A run on a terminal with a clock and a width the test sets.
struct TerminalRun {
    // The callbacks capture this and read now and columns at each call, so a test moves the clock
    // by plain assignment. The object must stay where it was built.
    explicit TerminalRun(int verbosity = 1, bool output_on_terminal = false, bool cp932 = false)
        : report("stamper", verbosity, cp932, sink),
          progress(report, sink,
                   Progress::Terminal{[this] { return now; }, [this] { return columns; },
                                      output_on_terminal}) {}
    // The order of the members matters: progress is built last, on the clock and the sink, and
    // destroyed first, while the reporter and the sink it uses are still alive.
    int64_t now = 0;
    int columns = 80;
    Recording sink;
    report::Reporter report;
    Progress progress;
};

// The write that takes away a line of that many columns: back to the start, blanks over the text,
// and back again so that the next message begins at the left edge.
std::string erased(size_t columns) { return "E:\r" + std::string(columns, ' ') + "\r"; }

// The line waits for 1000 ms since the start, then for 250 ms since the last drawing: after the
// one at 1000, 1249 is too early and 1250 is due. Paths finished in between still count, so 9000
// shows 5 although 4 was never drawn.
TEST(Progress, FirstDrawnAfterASecondThenAtMostEveryQuarterSecond) {
    TerminalRun run;
    run.progress.set_total(5);
    const struct {
        int64_t at;
        bool start;  ///< started() in "d", else finished()
        std::vector<std::string> writes;
    } steps[] = {
        {0, true, {}},
        {10, false, {}},
        {999, true, {}},
        {1000, false, {"E:\rstamper: 2 / 5 個の書庫を処理しました（処理中: d）"}},
        {1100, true, {}},
        {1249, false, {}},
        {1250, true, {"E:\rstamper: 3 / 5 個の書庫を処理しました（処理中: d）"}},
        {1400, false, {}},
        {9000, false, {"E:\rstamper: 5 / 5 個の書庫を処理しました（処理中: d）"}},
    };
    for (const auto& step : steps) {
        run.now = step.at;
        if (step.start)
            run.progress.started("d");
        else
            run.progress.finished(PathResult::unchanged);
        EXPECT_EQ(run.sink.take(), step.writes) << step.at;
    }
}

TEST(Progress, TakenAwayBeforeEveryMessageThatMeetsItOnTheTerminal) {
    for (const bool output_on_terminal : {false, true}) {
        TerminalRun run(1, output_on_terminal);
        run.now = 2000;
        run.progress.started("dir");
        const std::string drawn = "E:\rstamper: 0 個の書庫を処理しました（処理中: dir）";
        const size_t width = report::display_width(drawn.substr(3), false);
        EXPECT_EQ(run.sink.take(), std::vector<std::string>{drawn});
        // Standard output meets the line only on the terminal.
        run.report.out_always("out\n");
        if (output_on_terminal)
            EXPECT_EQ(run.sink.take(), (std::vector<std::string>{erased(width), "O:out\n"}));
        else
            EXPECT_EQ(run.sink.take(), std::vector<std::string>{"O:out\n"});
        // A question too; the line is taken away once, and not drawn again
        // before the next quarter of a second.
        run.report.err_always("question? ");
        run.report.error_text("A.LZH", host::Error(0));
        std::vector<std::string> writes = run.sink.take();
        // When standard output is not on the terminal, the line stood until the question, so the
        // erasing comes before it. In the other case the message to standard output has already
        // removed the line.
        if (!output_on_terminal) {
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.front(), erased(width));
            writes.erase(writes.begin());
        }
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), "E:question? ");
        // The clock still stands at 2000, when the line was last drawn, so this path is counted
        // but not shown until 2250.
        run.progress.finished(PathResult::changed);
        EXPECT_EQ(run.sink.take(), std::vector<std::string>{});
        run.now = 2250;
        run.progress.started("dir");
        EXPECT_EQ(run.sink.take(),
                  std::vector<std::string>{"E:\rstamper: 1 個の書庫を処理しました（処理中: dir）"});
    }
}

// The first directory takes 16 columns and the second 1, so 15 blanks must follow the shorter line
// to cover what is left of the longer.
TEST(Progress, AShorterLineBlanksTheRestOfTheLongerOne) {
    TerminalRun run;
    run.now = 1000;
    run.progress.started("a/long/directory");
    run.sink.take();
    run.now = 1250;
    run.progress.started("a");
    const std::string shorter = "stamper: 0 個の書庫を処理しました（処理中: a）";
    EXPECT_EQ(run.sink.take(), std::vector<std::string>{"E:\r" + shorter + std::string(15, ' ')});
    run.progress.end();
    EXPECT_EQ(run.sink.take(),
              std::vector<std::string>{erased(report::display_width(shorter, false) + 15)});
}

// Level changes is 1 and a message needs a verbosity above its level, so the summary appears at 2
// and not at 1; the erasing comes in both.
TEST(Progress, TheEndTakesTheLineAwayAndSumsUpAtTheChanges) {
    for (const int verbosity : {1, 2}) {
        TerminalRun run(verbosity);
        const PathResult results[] = {PathResult::changed,   PathResult::changed,
                                      PathResult::unchanged, PathResult::ignored,
                                      PathResult::failed,    PathResult::changed};
        for (const PathResult result : results) {
            run.progress.started(".");
            run.progress.finished(result);
        }
        EXPECT_EQ(run.progress.count(PathResult::changed), 3u);
        run.now = 1500;
        run.progress.started(".");
        const std::string drawn = "stamper: 6 個の書庫を処理しました（処理中: .）";
        EXPECT_EQ(run.sink.take(), std::vector<std::string>{"E:\r" + drawn});
        run.progress.end();
        std::vector<std::string> expected = {erased(report::display_width(drawn, false))};
        if (verbosity == 2)
            expected.emplace_back(
                "E:stamper: 変更 3 個、変更不要 1 個、無視 1 個、失敗 1 個でした。\n");
        EXPECT_EQ(run.sink.take(), expected) << verbosity;
        // Once; nothing is drawn after it.
        run.progress.end();
        // Far past the redraw interval, so that only the ended state can keep the line from coming
        // back.
        run.now = 5000;
        run.progress.finished(PathResult::changed);
        EXPECT_EQ(run.sink.take(), std::vector<std::string>{});
    }
}

// Leaving the scope runs the destructor, which writes no summary even at verbosity 2, where end()
// would.
TEST(Progress, GoneWithTheObjectAndNothingLeftWhenNeverDrawn) {
    Recording sink;
    report::Reporter report("stamper", 2, false, sink);
    int64_t now = 0;
    {
        Progress progress(report, sink, Progress::Terminal{[&] { return now; }, [] { return 0; }});
        progress.started("x");
        progress.finished(PathResult::changed);
    }
    EXPECT_EQ(sink.take(), std::vector<std::string>{});
    {
        Progress progress(report, sink, Progress::Terminal{[&] { return now; }, [] { return 0; }});
        now = 1000;
        progress.started("x");
        ASSERT_EQ(sink.take().size(), 1u);
    }
    EXPECT_EQ(sink.take().size(), 1u);
    // The reporter no longer knows it.
    report.err_always("after\n");
    EXPECT_EQ(sink.take(), std::vector<std::string>{"E:after\n"});
}

// The words before the directory take 43 columns, the directory 40 and the closing bracket 2,
// together 85, which fits 86 with the last column free. At 85 the directory gets 39: three dots
// and its last 36 columns. At 80 its end may take 31, but one more wide character would make 32,
// so it takes 30, the same text as at 79.
TEST(Progress, ALongDirectoryKeepsItsEndWithinTheWidth) {
    // Wide characters count two columns; the line never takes the last one.
    const std::string directory = "top/一二三四五六七八九十/abcdefghij/last";
    const std::string words = "stamper: 0 個の書庫を処理しました（処理中: ";
    const struct {
        int columns;
        std::string line;
    } cases[] = {
        {86, words + directory + "）"},
        {85, words + "...一二三四五六七八九十/abcdefghij/last）"},
        {0, words + "...四五六七八九十/abcdefghij/last）"},  // 80 columns
        {79, words + "...四五六七八九十/abcdefghij/last）"},
        {78, words + "...五六七八九十/abcdefghij/last）"},
        {50, words + "...t）"},
        {49, words + "）"},
        {40, "stamper: 0 個の書庫を処理しました（処理"},
        {1, ""},
    };
    // At 50 the directory has 4 columns, room for the dots and one letter; at 49 the dots would
    // stand alone, so it is dropped, and at 40 the words themselves are cut at 39 columns.
    for (const auto& c : cases) {
        TerminalRun run;
        run.columns = c.columns;
        run.now = 1000;
        run.progress.started(directory);
        const std::vector<std::string> writes = run.sink.take();
        if (c.line.empty()) {
            EXPECT_EQ(writes, std::vector<std::string>{}) << c.columns;
            continue;
        }
        EXPECT_EQ(writes, std::vector<std::string>{"E:\r" + c.line}) << c.columns;
        EXPECT_LT(report::display_width(c.line, false), size_t(c.columns > 0 ? c.columns : 80));
    }
}

// Written raw, the escape sequence would clear the screen and the line end would move the cursor
// down, where a carriage return no longer reaches the line to redraw.
TEST(Progress, ControlBytesOfADirectoryAreEscaped) {
    TerminalRun run;
    run.now = 1000;
    run.progress.started("a\033[2Jb\n");
    EXPECT_EQ(run.sink.take(),
              std::vector<std::string>{
                  "E:\rstamper: 0 個の書庫を処理しました（処理中: a\\033[2Jb\\n）"});
}

// Widths are counted in columns but head3 in bytes: in "aあb" the first two characters fill 3
// columns with 1 + 3 = 4 bytes. In "あいう" a second character would need 4 columns, so both cuts
// keep one character and leave a column unused.
TEST(Progress, ColumnsOfUtf8AndCp932Characters) {
    const struct {
        std::string text;
        bool cp932;
        size_t width;
        size_t head3;       ///< bytes of the beginning within 3 columns
        std::string tail3;  ///< the end within 3 columns
    } cases[] = {
        {"abcd", false, 4, 3, "bcd"},
        {"aあb", false, 4, 4, "あb"},
        {"あいう", false, 6, 3, "う"},
        {"\xFF\xC3(z", false, 4, 3, "\xC3(z"},  // stray bytes: one column each
        {"é", false, 1, 2, "é"},
        {"\x83\\ab", true, 4, 3, "ab"},  // a trail byte that is '\' is no character
        {"\xB1\xB2\xB3\xB4", true, 4, 3, "\xB2\xB3\xB4"},  // half-width katakana
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report::display_width(c.text, c.cp932), c.width) << c.text;
        EXPECT_EQ(report::head_within(c.text, 3, c.cp932).size(), c.head3) << c.text;
        EXPECT_EQ(report::tail_within(c.text, 3, c.cp932), c.tail3) << c.text;
    }
}

}  // namespace
