/*
 * Tests the step from a word list to a finished command or an exit status, together with the
 * number reading and the help pager behind it. parse() adds an invocation path, runs parse_options
 * under a capturing reporter and splits the result into an Outcome. describe() then turns the
 * options into a short text that the tables compare. Cases where files on disk decide the result
 * run inside a temporary current directory. The help tests call print_help directly with scripted
 * keys, so they need no terminal.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/help.h"
#include "host/host.h"
#include "report/capture.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The digits wrap modulo 65536 and the result is then read as signed. So 65535 becomes -1, and
// -32769 is 0x8001 negated to 0x7FFF, which is 32767. A sign must be followed directly by a digit:
// "- 5" and "+-3" both stop at once and give 0.
TEST(CliOptionNumber, ReadsLikeAtoiKeepingLow16Bits) {
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"3", 3},
        {"15", 15},
        {"x", 0},
        {"", 0},
        {"  7", 7},
        {"\t 8z", 8},
        {"+4", 4},
        {"-1", -1},
        {"-", 0},
        {"12ab34", 12},
        {"4 5", 4},
        {"- 5", 0},
        {"+-3", 0},
        {"65536", 0},
        {"65537", 1},
        {"65535", -1},
        {"32768", -32768},
        {"-32769", 32767},
        // 10^21 = 2^21 * 5^21: its low 16 bits are 0, and 10^21 + 5 keeps the 5.
        {"1000000000000000000000", 0},
        {"1000000000000000000005", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::option_number(c.text), c.value) << '"' << c.text << '"';
}

/// The options that differ from the defaults, as a short text.
std::string describe(const ops::Options& o) {
    std::string text;
    // The order of this table fixes the order of the text, whatever the order on the command line:
    // "-idfRrnpemSs" is described as "i r f R s S n d e m p".
    const struct {
        bool on;
        const char* name;
    } flags[] = {
        {o.ignore, "i"},     {o.reverse, "r"}, {o.force, "f"}, {o.recursive, "R"},
        {o.touch, "t"},      {o.unshell, "s"}, {o.strip, "S"}, {o.no_chtime, "n"},
        {o.except_lhd, "d"}, {o.exam, "e"},    {o.mkbak, "m"}, {o.put_trash, "p"},
    };
    for (const auto& flag : flags)
        if (flag.on) text += std::string(flag.name) + " ";
    // Printed even at its default, so "v1" alone stands for a command line that changed nothing
    // shown here.
    text += "v" + std::to_string(o.verbosity);
    // The value is optional, so "-cx", whose number reads as 0, gives " c0", while a line without
    // -c adds nothing.
    if (o.chcase) text += " c" + std::to_string(*o.chcase);
    if (o.convert) text += " C" + std::to_string(*o.convert);
    if (const auto& s = o.touch_stamp) {
        char stamp[64];
        // The fields are printed raw, without padding. The year counts from 1980, so a stamp of
        // 1995 shows as 15 and one of 2000 as 20.
        std::snprintf(stamp, sizeof stamp, " stamp=%d-%d-%d %d:%d:%d", s->year, s->month, s->day,
                      s->hour, s->minute, s->second);
        text += stamp;
    }
    if (o.rename) text += " rename=" + o.rename->old_name + ">" + o.rename->new_name;
    return text;
}

// Exactly one of command and exit is set, since parse_options returns a variant of the two. The
// captured text is kept in either case.
struct Outcome {
    std::optional<cli::Command> command;
    std::optional<int> exit;
    std::string out;
    std::string err;
};

Outcome parse(Words words, bool strip_preset = false, bool unshell_preset = false) {
    words.insert(words.begin(), "/usr/local/bin/stamper");
    report::Capture capture;
    auto result = cli::parse_options(std::move(words), strip_preset, unshell_preset,
                                     cli::Ordering::permute, capture.report);
    Outcome outcome;
    // Moving the command out leaves the variant holding the same alternative, so the check for an
    // exit request below stays correct.
    if (auto* command = std::get_if<cli::Command>(&result)) outcome.command = std::move(*command);
    if (auto* exit = std::get_if<report::ExitRequest>(&result)) outcome.exit = exit->status;
    outcome.out = capture.out;
    outcome.err = capture.err;
    return outcome;
}

std::string label(const Words& words) {
    std::string text;
    // Words are cut to 40 characters because some cases pass names of 255 or 256 bytes, which
    // would drown a failure message.
    for (const std::string& w : words) text += w.substr(0, 40) + " ";
    return text;
}

// Later options act on what earlier ones left. Verbosity starts at 1, so "-vv" with "--quiet"
// gives 1 + 2 - 1 = 2, and "-q x -qv" gives 1 - 1 - 1 + 1 = 0. A second -c replaces the first. "-c
// -v" takes "-v" as its argument, which reads as 0, and verbosity stays at 1. The 255-byte name is
// the longest that is accepted.
TEST(CliParseOptions, OptionsAndOperands) {
    const struct {
        Words words;
        std::string options;
        Words operands;
    } cases[] = {
        {{"x"}, "v1", {"x"}},
        {{"-idfRrnpemSs", "x", "y"}, "i r f R s S n d e m p v1", {"x", "y"}},
        {{"--ignore", "--except_lhd", "--force", "--recursive", "--reverse", "--no_chtime",
          "--put_trash", "--exam", "--mkbak", "--strip", "--unshell", "x"},
         "i r f R s S n d e m p v1",
         {"x"}},
        {{"-vv", "x", "--quiet"}, "v2", {"x"}},
        {{"--q", "--qu", "x"}, "v-1", {"x"}},
        {{"-q", "x", "-qv"}, "v0", {"x"}},
        {{"-c3", "-C", "7", "x"}, "v1 c3 C7", {"x"}},
        {{"-cx", "x"}, "v1 c0", {"x"}},
        {{"-c", "-v", "x"}, "v1 c0", {"x"}},
        {{"-c65537", "--convert=-1", "x"}, "v1 c1 C-1", {"x"}},
        {{"-c1", "x", "--chcase", "2"}, "v1 c2", {"x"}},
        {{"-t", "x"}, "t v1", {"x"}},
        {{"-t9512312359", "x"}, "t v1 stamp=15-12-31 23:59:0", {"x"}},
        // a later -t without a stamp keeps the stamp of an earlier one
        {{"--touch=199512312359.30", "-t", "x"}, "t v1 stamp=15-12-31 23:59:30", {"x"}},
        {{"-t9512312359", "-t0001010000", "x"}, "t v1 stamp=20-1-1 0:0:0", {"x"}},
        {{"-a", "old", "x", "-b", "new"}, "v1 rename=old>new", {"x"}},
        {{"--oldfile=", "--newfile", "N", "x"}, "v1 rename=>N", {"x"}},
        {{"-a", std::string(255, 'n'), "-bx", "x"},
         "v1 rename=" + std::string(255, 'n') + ">x",
         {"x"}},
        {{"-v", "--", "-R", "-"}, "v2", {"-R", "-"}},
    };
    for (const auto& c : cases) {
        Outcome o = parse(c.words);
        // ASSERT rather than EXPECT, because the lines below dereference the command; the text on
        // standard error is shown as the reason.
        ASSERT_TRUE(o.command.has_value()) << label(c.words) << o.err;
        EXPECT_EQ(describe(o.command->options), c.options) << label(c.words);
        EXPECT_EQ(o.command->operands, c.operands) << label(c.words);
        // A command line that is accepted must not write anything.
        EXPECT_EQ(o.out + o.err, "") << label(c.words);
    }
}

// The presets are set before the scan and no option clears them, so an explicit -S adds to an
// unshell preset instead of replacing it.
TEST(CliParseOptions, InvocationNamesPreset) {
    EXPECT_EQ(describe(parse({"x"}, true, false).command->options), "S v1");
    EXPECT_EQ(describe(parse({"x"}, false, true).command->options), "s v1");
    EXPECT_EQ(describe(parse({"-S", "x"}, true, true).command->options), "s S v1");
}

// Follows refusals by the scanner, by --jobs and by the check for a rename pair. A rename name
// that is too long and a bad time stamp end the run without it.
const std::string hint = "stamper -h でヘルプを参照して下さい。\n";
const std::string rename_complaint =
    "リネームの旧・新ファイルがそれぞれ１つずつ指定されていません。\n" + hint;
const std::string bad_stamp = "stamper: 日付と時刻の指定が正しくありません。\n";

/// The banner, if out begins with one.
bool begins_with_banner(const std::string& out) {
    // Checks the start and the second line but not the version text between them, so a new version
    // number does not break the tests.
    return out.starts_with("stamper version ") &&
           out.find("\nLZH 書庫のタイムスタンプと書庫内のヘッダを整える道具です。\n") !=
               std::string::npos;
}

TEST(CliParseOptions, UsageErrorsEndTheRun) {
    // One byte over the limit of 255; the accepted length is covered in OptionsAndOperands.
    const std::string long_name(256, 'n');
    const struct {
        Words words;
        bool banner;  // the banner alone on standard output
        std::string err;
    } cases[] = {
        {{"-x", "x"}, false, "stamper: 不正なオプションです。 -- x\n" + hint},
        {{"--re", "x"}, false, "stamper: オプション `--re' は曖昧です。\n" + hint},
        {{"x", "-c"}, false, "stamper: このオプションは引数が必要です。 -- c\n" + hint},
        {{"-v", "-x", "-V", "x"}, false, "stamper: 不正なオプションです。 -- x\n" + hint},
        {{"-tvR", "x"}, false, bad_stamp},
        {{"-t210801010000", "x"},
         false,
         "stamper: 年は1980-2107の範囲に限られます。\n" + bad_stamp},
        {{"-t9512312359", "x", "--touch=95.12.31"}, false, bad_stamp},
        {{"-a", "x", "a.lzh"}, true, rename_complaint},
        {{"-b", "y", "a.lzh"}, true, rename_complaint},
        {{"-a", "x", "-a", "y", "-b", "z", "a.lzh"}, true, rename_complaint},
        {{"--oldfile=x", "--newfile", "y", "--newfile=z", "a.lzh"}, true, rename_complaint},
        {{"-a", long_name, "-b", "y", "a.lzh"},
         false,
         "stamper: " + long_name + "\t : ファイル名が長すぎます。(255 バイトまで)\n"},
        {{"-V", "x"}, true, ""},
        {{"x", "--vers"}, true, ""},
    };
    // The first error or answer ends the run. In "-v -x -V x" the refused -x comes before -V, so
    // no banner is written. In "-tvR" the rest of the word is the stamp "vR" and not two more
    // letters. A good first stamp does not excuse a bad second one.
    for (const auto& c : cases) {
        Outcome o = parse(c.words);
        // The version is an answer; the rest are usage errors.
        EXPECT_EQ(o.exit, c.err.empty() ? 0 : 2) << label(c.words);
        EXPECT_EQ(o.err, c.err) << label(c.words);
        // The banner has two lines, so exactly two newlines show that no help page was printed
        // after it.
        if (c.banner)
            EXPECT_TRUE(begins_with_banner(o.out) &&
                        std::count(o.out.begin(), o.out.end(), '\n') == 2)
                << label(c.words) << o.out;
        else
            EXPECT_EQ(o.out, "") << label(c.words);
    }
}

// Covers how the argument is attached as well as its range. In "-Rj 2" the j ends its group and
// takes the next word. "--jo" is found among the rank 1 names because no rank 0 name begins with
// it. The eleven digits of 99999999999 are refused by length, before the value could matter.
TEST(CliParseOptions, JobsAreACountFrom0To1024) {
    const struct {
        Words words;
        int jobs;  // -1: a usage error
        // The argument as the message must repeat it; it stays empty for accepted rows and for
        // "--jobs=".
        std::string bad = "";
    } cases[] = {
        {{"x"}, 1},
        {{"-j4", "x"}, 4},
        {{"-j", "8", "x"}, 8},
        {{"-j0", "x"}, 0},
        {{"-Rj", "2", "x"}, 2},
        {{"--jobs=1024", "x"}, 1024},
        {{"--jobs", "3", "x"}, 3},
        {{"--jo=5", "-j", "6", "x"}, 6},
        {{"-jx", "x"}, -1, "x"},
        {{"--jobs=", "x"}, -1, ""},
        {{"--jobs=1025", "x"}, -1, "1025"},
        {{"-j", "-1", "x"}, -1, "-1"},
        {{"-j", "4k", "x"}, -1, "4k"},
        {{"-j", "99999999999", "x"}, -1, "99999999999"},
    };
    for (const auto& c : cases) {
        Outcome o = parse(c.words);
        if (c.jobs >= 0) {
            ASSERT_TRUE(o.command.has_value()) << label(c.words) << o.err;
            EXPECT_EQ(o.command->jobs, c.jobs) << label(c.words);
            EXPECT_EQ(o.command->operands, Words{"x"}) << label(c.words);
            EXPECT_EQ(o.out + o.err, "") << label(c.words);
            continue;
        }
        EXPECT_EQ(o.exit, 2) << label(c.words);
        EXPECT_EQ(o.out, "") << label(c.words);
        // The message names --jobs even when the option was given as -j.
        EXPECT_EQ(o.err, "stamper: --jobs=" + c.bad +
                             ": 0 から 1024 までのジョブ数ではありません。\n" + hint)
            << label(c.words);
    }
    // Without an argument it is the scanner's own complaint.
    Outcome o = parse({"x", "-j"});
    // The missing argument is noticed by the scanner, so take_jobs never runs and its message must
    // not appear.
    EXPECT_EQ(o.exit, 2);
    EXPECT_EQ(o.err, "stamper: このオプションは引数が必要です。 -- j\n" + hint);
}

// Calls parse_options directly because parse() fixes the path. The scanner's message takes the
// base name with its extension, while the hint after it keeps the plain name.
TEST(CliParseOptions, ParserMessagesNameTheProgramFile) {
    report::Capture capture;
    auto result = cli::parse_options({"C:\\BIN\\STAMPER.EXE", "-x", "x"}, false, false,
                                     cli::Ordering::permute, capture.report);
    EXPECT_TRUE(std::holds_alternative<report::ExitRequest>(result));
    EXPECT_EQ(capture.err, "STAMPER.EXE: 不正なオプションです。 -- x\n" + hint);
}

TEST(CliParseOptions, HelpEndsTheRun) {
    // With a terminal attached, parse_options hands print_help a real key reader, and the test
    // would block at the first page.
    if (host::interactive()) GTEST_SKIP() << "at a terminal the help would wait for keys";
    // Asked for, the help is an answer; given for want of an operand, it
    // comes with a usage error.
    const struct {
        // The empty row still has its invocation path from parse(), so it stands for the program
        // run without arguments. "-v --" also leaves no operand and ends the same way, with status
        // 2.
        Words words;
        int exit;
    } cases[] = {{{"-h", "x"}, 0}, {{"--he"}, 0}, {{"-?"}, 0}, {{}, 2}, {{"-v", "--"}, 2}};
    for (const auto& [words, exit] : cases) {
        Outcome o = parse(words);
        EXPECT_EQ(o.exit, exit) << label(words);
        EXPECT_TRUE(begins_with_banner(o.out)) << label(words);
        EXPECT_NE(o.out.find("Usage  : stamper [Option(s)]"), std::string::npos) << label(words);
        // Without a terminal there is no key reader, so the help comes in one piece without page
        // prompts.
        EXPECT_EQ(o.out.find("-- more --"), std::string::npos) << label(words);
        EXPECT_EQ(o.err, "") << label(words);
    }
}

/// A fresh directory as the current one for a test.
class InDirectory {
public:
    // The random number keeps runs at the same time out of each other's directories. The old
    // current directory is remembered before the constructor body changes it.
    InDirectory()
        : path_(fs::temp_directory_path() /
                ("stamper-options-" + std::to_string(std::random_device()()))),
          old_(fs::current_path()) {
        fs::create_directories(path_);
        fs::current_path(path_);
    }
    ~InDirectory() {
        // The order matters: some platforms refuse to remove the current directory, and the
        // process needs a valid one for the tests that follow.
        fs::current_path(old_);
        fs::remove_all(path_);
    }
    // The temporary stream closes at the end of the statement, so the file exists by the time the
    // command line is parsed.
    void put(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

private:
    fs::path path_;
    fs::path old_;
};

// A bare -t followed by a word that is a valid stamp is refused unless a file of that name exists.
// The check goes through the operands in order and names the first offender. An existing file
// excuses only its own word: with 9512312359.lha present, the operand 12312359 is still reported.
// The last row holds month 13, nine digits, the year 2108 and 30 February; none is a valid stamp,
// so they pass as plain names.
TEST(CliParseOptions, StampTypedApartFromTouch) {
    const auto typed_apart = [](const std::string& word) {
        return "stamper: `" + word + "' は日付と時刻です。-t" + word + " または --touch=" + word +
               " のように続けて指定して下さい。\n";
    };
    const struct {
        Words words;
        std::vector<std::string> files;
        std::string err;  // empty: the command line is taken
    } cases[] = {
        {{"-t", "9512312359"}, {}, typed_apart("9512312359")},
        {{"--touch", "a.lzh", "12312359", "199512312359.30"}, {}, typed_apart("12312359")},
        {{"a.lzh", "-vt", "9501010000.59"}, {}, typed_apart("9501010000.59")},
        // a file of that name, as written or as an archive name
        {{"-t", "9512312359"}, {"9512312359"}, ""},
        {{"-t", "9512312359"}, {"9512312359.LZH"}, ""},
        {{"-t", "9512312359"}, {"9512312359.lzh"}, ""},
        {{"-t", "9512312359"}, {"9512312359.LHA"}, ""},
        {{"-t", "9512312359"}, {"9512312359.lha"}, ""},
        {{"-t", "9512312359", "12312359"}, {"9512312359.lha"}, typed_apart("12312359")},
        // -t with its stamp, no -t, or no stamp
        {{"-t9512312359", "9512312359"}, {}, ""},
        {{"--touch=9512312359", "-t", "9512312359"}, {}, ""},
        {{"9512312359"}, {}, ""},
        {{"-t", "9513312359", "951231235", "210801010000", "9502300000"}, {}, ""},
    };
    for (const auto& c : cases) {
        // A new directory for each case, since a file left by an earlier one would make its stamp
        // pass as an archive name.
        InDirectory directory;
        for (const std::string& file : c.files) directory.put(file);
        Outcome o = parse(c.words);
        std::string what = label(c.words) + (c.files.empty() ? "" : c.files[0]);
        EXPECT_EQ(o.err, c.err) << what;
        EXPECT_EQ(o.out, "") << what;
        if (c.err.empty())
            EXPECT_TRUE(o.command.has_value()) << what;
        else
            EXPECT_EQ(o.exit, 2) << what;
    }
}

/// The help with its page prompts, line by line as print_help writes it.
std::string help_text(report::Capture& capture, std::string keys, int* keys_read, int rows) {
    *keys_read = 0;
    // Stands in for the keyboard: it counts the calls and hands out the scripted keys one by one.
    // When they run out it returns -1, which is not q, so the paging goes on to the end.
    std::function<int()> read_key = [&keys, keys_read]() {
        ++*keys_read;
        if (keys.empty()) return -1;
        int key = keys[0];
        keys.erase(0, 1);
        return key;
    };
    cli::print_help(capture.report, read_key, rows);
    return capture.out;
}

TEST(CliHelp, PagesAsLongAsTheTerminalEndAtQ) {
    const std::string prompt = "\n -- more --\n\n";
    report::Capture whole;
    // Without a key reader the help is written unpaged; this text is the reference from which the
    // paged outputs are built.
    cli::print_help(whole.report, nullptr);
    ASSERT_EQ(whole.out.find(prompt), std::string::npos);
    ASSERT_TRUE(
        whole.out.starts_with("Usage  : stamper [Option(s)] <LZH filename[.LZH]> [Option(s)]\n"));
    std::vector<std::string> lines;
    for (size_t at = 0; at < whole.out.size();) {
        // The newline stays with its line, so joining the pieces gives back the text exactly. The
        // loop relies on the help ending with a newline.
        const size_t end = whole.out.find('\n', at) + 1;
        lines.push_back(whole.out.substr(at, end - at));
        at = end;
    }
    // The page counts below rest on this length, so adding or removing a help line means changing
    // the number here.
    ASSERT_EQ(lines.size(), 72u);

    // A page is the terminal's height less the three lines of the prompt
    // and the cursor's line; 24 lines where the height is not known.
    const struct {
        int rows;
        // 96 exceeds the 72 lines, so that height must give no prompt. Two rows would leave less
        // than nothing, and the page is then held at one line.
        size_t page;
    } sizes[] = {{0, 20}, {24, 20}, {10, 6}, {50, 46}, {68, 64}, {100, 96}, {2, 1}};
    for (const auto& size : sizes) {
        // Every key but q goes on; q after the first page stops there.
        for (const std::string& keys : {std::string(""), std::string("x \n"), std::string("q")}) {
            std::string expected;
            int prompts = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                // A prompt stands before the first line of each later page and never after the
                // last line: with pages of 6 the 72 lines give 11 prompts, not 12.
                if (i > 0 && i % size.page == 0) {
                    expected += prompt;
                    ++prompts;
                    // The prompt is already part of the expected text here, since q is read only
                    // after it has been shown.
                    if (keys == "q") break;
                }
                expected += lines[i];
            }
            report::Capture capture;
            int keys_read = 0;
            EXPECT_EQ(help_text(capture, keys, &keys_read, size.rows), expected)
                << size.rows << " " << keys;
            // One key is read for each prompt, and none after q or at the end of the text.
            EXPECT_EQ(keys_read, prompts) << size.rows << " " << keys;
            EXPECT_EQ(capture.err, "");
        }
    }
}

// The extensions are listed in two places of the help, under -f and in the closing notes, and both
// lists must agree.
TEST(CliHelp, ArchiveExtensionsIncludeLha) {
    report::Capture capture;
    cli::print_help(capture.report, nullptr);
    EXPECT_NE(capture.out.find(
                  "         -f (--force)........ 拡張子が LZH/LHA/X/R/EXE/COM でなくても\n"),
              std::string::npos);
    EXPECT_NE(capture.out.find(
                  "etc    : 拡張子 LZH/LHA/X/R/EXE/COM は省略できます。ワイルドカード、\n"),
              std::string::npos);
}

}  // namespace
