// The program on a terminal: the help pauses between its pages and takes
// one key without Enter, the overwrite question takes its key the same way
// and echoes it, and Ctrl-C at a prompt ends the program with the terminal
// as it was before.
#include <gtest/gtest.h>

#include <string>

#include "lzh_builder.h"
#include "run.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Terminal, HelpPausesBetweenPagesAndStopsAtQ) {
    e2e::TempDir dir;
    e2e::TerminalResult all = e2e::run_on_terminal({"-h"}, {"x", " ", "\n"}, dir);
    EXPECT_EQ(all.status, 0);
    // A terminal that does not say its height has 24 lines: 72 lines of
    // help in pages of 20.
    EXPECT_EQ(count(all.output, "-- more --"), 3u);
    EXPECT_NE(all.output.find("オプションは -vR のように"), std::string::npos);
    EXPECT_TRUE(all.terminal_restored);

    e2e::TerminalResult stopped = e2e::run_on_terminal({"-h"}, {"q"}, dir);
    EXPECT_EQ(stopped.status, 0);
    EXPECT_EQ(count(stopped.output, "-- more --"), 1u);
    EXPECT_EQ(stopped.output.find("-f (--force)"), std::string::npos);
    EXPECT_TRUE(stopped.terminal_restored);
}

TEST(Terminal, HelpPagesAreAsLongAsTheTerminal) {
    e2e::TempDir dir;
    // 10 lines: pages of 6 lines (the first with the two banner lines), the
    // prompt and the cursor's line.
    const std::vector<std::string> keys(12, " ");
    e2e::TerminalResult r = e2e::run_on_terminal({"-h"}, keys, dir, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.output, "-- more --"), 12u);
    EXPECT_NE(r.output.find("オプションは -vR のように"), std::string::npos);
    // Every page, the first with the banner, fills the terminal and no
    // more: its lines up to the prompt's end, and the line the cursor waits
    // on (24 lines where the terminal does not say).
    const struct {
        int rows;
        size_t shown;
    } sizes[] = {{10, 10}, {0, 24}, {30, 30}};
    for (const auto& size : sizes) {
        const e2e::TerminalResult pages =
            e2e::run_on_terminal({"-h"}, std::vector<std::string>(12, " "), dir, size.rows);
        EXPECT_EQ(pages.status, 0) << size.rows;
        const std::string prompt_end = "-- more --\r\n\r\n";
        size_t from = 0;
        for (size_t at = pages.output.find(prompt_end); at != std::string::npos;
             at = pages.output.find(prompt_end, from)) {
            const std::string page = pages.output.substr(from, at + prompt_end.size() - from);
            EXPECT_EQ(count(page, "\n") + 1, size.shown) << size.rows << ": " << page;
            from = at + prompt_end.size();
        }
        EXPECT_GT(from, 0u) << size.rows;
    }
    // A tall terminal takes the help in one page.
    r = e2e::run_on_terminal({"-h"}, {}, dir, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.output, "-- more --"), 0u);
}

TEST(Terminal, CtrlCAtAPromptPutsTheTerminalBack) {
    e2e::TempDir dir;
    e2e::TerminalResult r = e2e::run_on_terminal({"-h"}, {"\x03"}, dir);
    EXPECT_EQ(r.signal, 2);  // SIGINT
    EXPECT_TRUE(r.terminal_restored);
}

TEST(Terminal, TheOverwriteQuestionTakesOneKeyAndEchoesIt) {
    e2e::TempDir dir;
    fixture::Member m;
    m.name = "A.TXT";
    fixture::Archive a{{m}};
    fixture::write_file(dir / "A.LZH", a.bytes());
    fixture::write_file(dir / "A.BAK", fixture::bytes_of("older"));
    e2e::TerminalResult r = e2e::run_on_terminal({"-a", "A.TXT", "-b", "B.TXT", "A.LZH"}, {"y"},
                                                 dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("上書きしてもよろしいですか？ [Y / Other] y"), std::string::npos)
        << r.output;
    EXPECT_EQ(fixture::read_file(dir / "A.BAK"), a.bytes());
    EXPECT_TRUE(r.terminal_restored);
}

}  // namespace
