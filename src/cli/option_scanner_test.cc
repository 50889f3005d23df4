/*
 * Runs the option scanner over word lists and compares what it yields step by step, where the
 * operands end up and what it writes to standard error. The table-driven tests go through scan(),
 * which adds an invocation path, calls next() until the end step and flattens the run into a
 * ScanResult. The scanner keeps a reference to the caller's list and permutes it in place, so the
 * operands are read from that same list, and only after the end step. The option table is the
 * program's own, so a new rank 0 entry there can change which abbreviations these tests expect to
 * be unique.
 */
#include "cli/option_scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "report/capture.h"

namespace {

using cli::FoundOption;
using cli::NoMoreOptions;
using cli::OptionScanner;
using cli::ScanStep;

// One whole run flattened to plain values, so that a case is checked by simple equality. A trace
// of "v 0 -1" reads as option v, one refused option, then the end.
struct ScanResult {
    std::string trace;                  ///< what came, "letter[=argument]" each, 0 for a refusal
    std::vector<std::string> operands;  ///< words[first_operand..] after the end
    std::string messages;               ///< standard error
    size_t first_operand = 0;
};

/// "v", "a=x", "0" or "-1" for one step.
std::string step_text(const ScanStep& step) {
    // The end is ruled out first, so a null pointer from get_if below can only mean BadOption.
    if (std::holds_alternative<NoMoreOptions>(step)) return "-1";
    const FoundOption* found = std::get_if<FoundOption>(&step);
    if (found == nullptr) return "0";
    std::string text(1, found->letter);
    // An argument that is present but empty still adds the "=": "--touch=" gives "t=", while a
    // bare "--touch" gives "t".
    if (found->argument) text += "=" + *found->argument;
    return text;
}

// Runs the scanner over the program's own option table until it ends.
ScanResult scan(std::vector<std::string> words, bool posixly_correct = false) {
    // The path becomes words[0], which is never scanned, so the words of a case start at index 1.
    // The backslashes and the extension matter: the messages are expected to begin with
    // STAMPER.EXE.
    words.insert(words.begin(), "C:\\BIN\\STAMPER.EXE");

    report::Capture capture;
    OptionScanner scanner(words, cli::short_options, cli::long_options,
                          posixly_correct ? cli::Ordering::require_order : cli::Ordering::permute,
                          capture.report);
    ScanResult result;
    // The bound turns a scanner that never reports its end into a failed comparison, since the
    // trace then lacks its "-1", instead of a hanging test.
    for (int guard = 0; guard < 100; ++guard) {
        ScanStep step = scanner.next();
        if (!result.trace.empty()) result.trace += ' ';
        result.trace += step_text(step);
        if (std::holds_alternative<NoMoreOptions>(step)) break;
    }
    result.messages = capture.err;
    result.first_operand = scanner.first_operand();
    // Valid only because the loop has reached NoMoreOptions; before that the skipped operands may
    // still stand in front of option words.
    result.operands.assign(words.begin() + std::ptrdiff_t(result.first_operand), words.end());
    return result;
}

struct ScanCase {
    std::vector<std::string> words;
    const char* trace;
    std::vector<std::string> operands;
    const char* messages;
};

const char* const ambiguous = "STAMPER.EXE: オプション `%s' は曖昧です。\n";

std::string fill(const char* format, const std::string& word) {
    std::string text(format);
    // Replaces the first "%s" only. A format without one makes find() return npos, and replace()
    // then throws out_of_range.
    text.replace(text.find("%s"), 2, word);
    return text;
}

TEST(CliNextOption, AmbiguousAbbreviations) {
    // Each of these begins at least two rank 0 names: "--n" fits newfile and no_chtime, "--c" fits
    // chcase and convert, "--ver" fits verbose and version. The rank 1 names null, no-config and
    // config play no part in that.
    for (const char* word : {"--re", "--r", "--v", "--ve", "--ver", "--c", "--e", "--ex", "--n"}) {
        ScanResult r = scan({word, "a.lzh"});
        EXPECT_EQ(r.trace, "0 -1") << word;
        EXPECT_EQ(r.messages, fill(ambiguous, word)) << word;
        EXPECT_EQ(r.operands, std::vector<std::string>{"a.lzh"}) << word;
    }
}

TEST(CliNextOption, Cases) {
    // The operand "x" in many rows shows that the scanner took no word too many or too few. In the
    // longest permutation row the four option words move to indices 1 to 4 and a, b, c, d follow
    // from index 5.
    const std::vector<ScanCase> cases = {
        // unique abbreviations and exact names
        {{"--rec", "--rev", "--verb", "--vers", "--exa", "--q", "x"}, "R r v V e q -1", {"x"}, ""},
        {{"--o", "old", "x"}, "a=old -1", {"x"}, ""},
        {{"--exam", "--except_lhd", "x"}, "e d -1", {"x"}, ""},
        // arguments after "="
        {{"--oldfile=", "x"}, "a= -1", {"x"}, ""},
        {{"--touch=", "x"}, "t= -1", {"x"}, ""},
        {{"--touch", "9512312359"}, "t -1", {"9512312359"}, ""},
        {{"--touch=9512312359", "x"}, "t=9512312359 -1", {"x"}, ""},
        {{"--chcase=3=4", "x"}, "c=3=4 -1", {"x"}, ""},
        {{"--newfile", "-v", "x"}, "b=-v -1", {"x"}, ""},
        // long option errors
        {{"--exa=1", "x"},
         "0 -1",
         {"x"},
         "STAMPER.EXE: オプション `--exam' は引数を指定できません。\n"},
        {{"x", "--oldfile"},
         "0 -1",
         {"x"},
         "STAMPER.EXE: オプション `--oldfile' は引数が必要です。\n"},
        {{"--foo=bar", "x"},
         "0 -1",
         {"x"},
         "STAMPER.EXE: 認識できないオプションです。 `--foo=bar'\n"},
        {{"--reverse", "--rex", "x"},
         "r 0 -1",
         {"x"},
         "STAMPER.EXE: 認識できないオプションです。 `--rex'\n"},
        // permutation keeps the operands' order
        {{"a.lzh", "-v", "b.lzh"}, "v -1", {"a.lzh", "b.lzh"}, ""},
        {{"a.lzh", "-a", "x", "b.lzh"}, "a=x -1", {"a.lzh", "b.lzh"}, ""},
        {{"a", "-v", "b", "c", "-R", "-cx", "d", "--exam"},
         "v R c=x e -1",
         {"a", "b", "c", "d"},
         ""},
        {{"a", "b", "-v"}, "v -1", {"a", "b"}, ""},
        // "--" and "-"
        {{"-v", "--", "-R"}, "v -1", {"-R"}, ""},
        {{"a", "-v", "--", "-R", "b"}, "v -1", {"a", "-R", "b"}, ""},
        {{"a", "--", "-R"}, "-1", {"a", "-R"}, ""},
        {{"-", "-v"}, "v -1", {"-"}, ""},
        // grouped letters and attached arguments
        {{"-abc", "x"}, "a=bc -1", {"x"}, ""},
        {{"-vR", "x"}, "v R -1", {"x"}, ""},
        {{"-cR", "x"}, "c=R -1", {"x"}, ""},
        {{"-c", "-v", "x"}, "c=-v -1", {"x"}, ""},
        {{"-t", "9512312359"}, "t -1", {"9512312359"}, ""},
        {{"-t9512312359", "x"}, "t=9512312359 -1", {"x"}, ""},
        {{"-tvR", "x"}, "t=vR -1", {"x"}, ""},
        // short option errors; the rest of the word is still scanned
        {{"-xv", "x"}, "0 v -1", {"x"}, "STAMPER.EXE: 不正なオプションです。 -- x\n"},
        {{"-:", "x"}, "0 -1", {"x"}, "STAMPER.EXE: 不正なオプションです。 -- :\n"},
        {{"x", "-vc"}, "v 0 -1", {"x"}, "STAMPER.EXE: このオプションは引数が必要です。 -- c\n"},
        // nothing but options
        {{"-v", "-R"}, "v R -1", {}, ""},
        {{}, "-1", {}, ""},
    };
    for (const ScanCase& c : cases) {
        std::string label;
        for (const std::string& w : c.words) label += w + " ";
        ScanResult r = scan(c.words);
        EXPECT_EQ(r.trace, c.trace) << label;
        EXPECT_EQ(r.operands, c.operands) << label;
        EXPECT_EQ(r.messages, c.messages) << label;
        // No word may be lost or doubled by the permuting; the 1 is the path that scan() adds. For
        // "a -v -- -R b" the list becomes path, -v, --, a, -R, b, so first_operand 3 plus 3
        // operands equals 5 + 1. A "--" that was taken counts with the options.
        EXPECT_EQ(r.first_operand + c.operands.size(), c.words.size() + 1) << label;
    }
}

TEST(CliNextOption, PosixlyCorrectStopsAtFirstOperand) {
    ScanResult r = scan({"a.lzh", "-v"}, true);
    EXPECT_EQ(r.trace, "-1");
    EXPECT_EQ(r.operands, (std::vector<std::string>{"a.lzh", "-v"}));

    // Once a.lzh has ended the options, the later "--" is an ordinary operand and stays in the
    // list.
    r = scan({"-v", "a.lzh", "-R", "--", "-c1"}, true);
    EXPECT_EQ(r.trace, "v -1");
    EXPECT_EQ(r.operands, (std::vector<std::string>{"a.lzh", "-R", "--", "-c1"}));

    // Here the "--" comes before any operand, so it is still taken and does not show up among
    // them.
    r = scan({"-v", "--", "-R"}, true);
    EXPECT_EQ(r.trace, "v -1");
    EXPECT_EQ(r.operands, std::vector<std::string>{"-R"});
}

TEST(CliNextOption, PermutedOrderingTakesOptionsAfterOperands) {
    // Built by hand rather than through scan(), so that the rearranged list itself can be
    // inspected: it ends as prog, -v, -R, a, b.
    std::vector<std::string> words = {"prog", "a", "-v", "b", "-R"};
    report::Capture capture;
    OptionScanner scanner(words, cli::short_options, cli::long_options, cli::Ordering::permute,
                          capture.report);
    EXPECT_EQ(step_text(scanner.next()), "v");
    EXPECT_EQ(step_text(scanner.next()), "R");
    EXPECT_EQ(step_text(scanner.next()), "-1");
    EXPECT_EQ(scanner.first_operand(), 3u);
    EXPECT_EQ(words[3], "a");
    EXPECT_EQ(words[4], "b");
}

// scan() cannot produce this case because it always adds a path. Without words[0] the first
// operand index must be 0, the size of the list, and not 1.
TEST(CliNextOption, EmptyWordListHasNoOptions) {
    std::vector<std::string> words;
    report::Capture capture;
    OptionScanner scanner(words, cli::short_options, cli::long_options, cli::Ordering::permute,
                          capture.report);
    EXPECT_EQ(step_text(scanner.next()), "-1");
    EXPECT_EQ(scanner.first_operand(), 0u);
}

TEST(CliRotateOperands, ExchangesBlocksKeepingOrder) {
    // The blocks [1, 4) and [4, 6) differ in length, so swapping them pair by pair would not do.
    // The word at index 0 lies outside both and must stay.
    std::vector<std::string> words = {"p", "o1", "o2", "o3", "x1", "x2"};
    cli::rotate_operands(words, 1, 4, 6);
    EXPECT_EQ(words, (std::vector<std::string>{"p", "x1", "x2", "o1", "o2", "o3"}));
}

}  // namespace
