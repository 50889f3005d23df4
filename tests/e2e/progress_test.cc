// The progress line of a long run on a terminal: shown on standard error
// once the run has lasted a second, gone from the screen before every other
// message and at the end, never in standard output's data, and nothing of it
// (nor of the summary) when standard error is no terminal.  The run is made
// to last more than a second by another holder of one archive's lock (the
// run waits for it); when the line is drawn and how often is the unit
// tests' part.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

constexpr int archives = 30;

const std::string changed = "\t : タイムスタンプを変更しました。";
const std::string waiting = "\t : 他の実行がこの書庫を処理中なので待ちます。";
const std::string summary = "stamper: 変更 30 個、変更不要 0 個、無視 0 個、失敗 0 個でした。";

class Progress : public ::testing::Test {
protected:
    /// Thirty archives of one member of 1995, each with a time of 2001: the
    /// run changes every one.
    void make_archives(const std::string& directory) {
        fixture::Member m;
        m.name = "A.TXT";
        m.stamp = fixture::dos_stamp(1995, 1, 1, 0, 0, 0);
        m.data = fixture::bytes_of("data\n");
        const fixture::Bytes bytes = fixture::Archive{{m}}.bytes();
        for (int i = 1; i <= archives; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "A%02d.LZH", i);
            const std::string path = directory.empty() ? std::string(name) : directory + "/" + name;
            fixture::write_file(dir / path, bytes);
            e2e::set_mtime(dir / path, e2e::jst(2001, 1, 1, 0, 0, 0));
            paths.push_back(path);
        }
    }

    /// What run() gives while another holder keeps the lock of `path` for
    /// a second and a half.
    template <class Run>
    auto while_locked(const std::string& path, Run run) {
        e2e::LockHolder holder(dir / path);
        EXPECT_TRUE(holder.held());
        std::thread releaser([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            holder.release();
        });
        auto result = run();
        releaser.join();
        return result;
    }

    /// The lines of the time changes, in the order of the paths.
    std::vector<std::string> change_lines() const {
        std::vector<std::string> lines;
        for (const std::string& path : paths) lines.push_back("stamper: " + path + changed);
        return lines;
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    e2e::TempDir dir;
    std::vector<std::string> paths;
};

TEST_F(Progress, ShownWhileTheRunLastsAndGoneFromTheScreenAfterwards) {
    make_archives("");
    // Named paths: the line says of how many.
    const std::string line = " / 30 個の書庫を処理しました（処理中: .）";
    // With -j the line counts the paths in the order of the output too.
    const struct {
        bool verbose;
        bool output_to_pipe;
        const char* jobs;
    } cases[] = {{true, false, "-j1"},
                 {true, true, "-j1"},
                 {false, false, "-j1"},
                 {true, false, "-j4"},
                 {true, true, "-j4"}};
    for (const auto& c : cases) {
        for (int i = 1; i <= archives; ++i) e2e::set_mtime(dir / paths[size_t(i - 1)], 1000000000);
        e2e::TerminalRun settings;
        settings.args.push_back(c.jobs);
        if (c.verbose) settings.args.push_back("-v");
        settings.args.insert(settings.args.end(), paths.begin(), paths.end());
        settings.output_to_pipe = c.output_to_pipe;
        const e2e::TerminalResult r = while_locked("A02.LZH", [&] {
            return e2e::run_on_terminal(settings, dir);
        });
        const std::string which = std::string(c.jobs) + (c.verbose ? " -v" : "") +
                                  (c.output_to_pipe ? " out to a pipe" : "");
        EXPECT_EQ(r.status, 0) << which << r.output;
        EXPECT_NE(r.output.find(line), std::string::npos) << which << r.output;
        // The screen holds the messages, whole and in order, and no trace of
        // the line; the summary comes last, at -v.
        std::vector<std::string> screen;
        if (c.verbose && !c.output_to_pipe) screen = change_lines();
        screen.insert(screen.begin() + (screen.empty() ? 0 : 1), "stamper: A02.LZH" + waiting);
        if (c.verbose) screen.push_back(summary);
        EXPECT_EQ(e2e::screen_lines(r.output), screen) << which << r.output;
        // Standard output to a pipe holds its lines only.
        EXPECT_EQ(r.out, c.output_to_pipe ? joined(change_lines()) : "") << which;
        for (const std::string& path : paths)
            EXPECT_EQ(e2e::mtime(dir / path), e2e::jst(1995, 1, 1, 0, 0, 0)) << which << path;
    }
}

TEST_F(Progress, AWalkSaysHowManySoFarAndWhere) {
    ASSERT_TRUE(e2e::make_dir(dir / "tree"));
    ASSERT_TRUE(e2e::make_dir(dir / "tree/sub"));
    make_archives("tree/sub");
    for (const char* jobs : {"-j1", "-j3"}) {
        for (const std::string& path : paths) e2e::set_mtime(dir / path, 1000000000);
        e2e::TerminalRun settings;
        settings.args = {jobs, "-v", "-R", "tree"};
        settings.output_to_pipe = true;
        const e2e::TerminalResult r = while_locked("tree/sub/A02.LZH", [&] {
            return e2e::run_on_terminal(settings, dir);
        });
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" 個の書庫を処理しました（処理中: tree/sub）"), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find(" / "), std::string::npos) << r.output;
        EXPECT_EQ(e2e::screen_lines(r.output),
                  (std::vector<std::string>{"stamper: tree/sub/A02.LZH" + waiting, summary}))
            << r.output;
        // Every change, in the walk's order.
        size_t lines = 0;
        for (size_t at = 0; (at = r.out.find(changed, at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, size_t(archives)) << r.out;
    }
}

TEST_F(Progress, NothingOfItWhenStandardErrorIsNoTerminal) {
    make_archives("");
    e2e::Run run;
    run.args = {"-v"};
    run.args.insert(run.args.end(), paths.begin(), paths.end());
    const e2e::Result r = while_locked("A02.LZH", [&] { return e2e::run(run, dir); });
    EXPECT_EQ(r.status, 0) << r.err;
    // Neither the line nor the summary: only the messages.
    EXPECT_EQ(r.err, "stamper: A02.LZH" + waiting + "\n");
    EXPECT_EQ(r.out, joined(change_lines()));
}

}  // namespace
