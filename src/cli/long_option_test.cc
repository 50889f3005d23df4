/*
 * Checks the option scanner by running whole command lines through it and comparing a textual
 * trace of the results, the operands left over and the messages on standard error. Most tests go
 * through scan, which builds a writable argv, resets the global scanner state and loops until -1.
 * Two tests drive next_option and rotate_operands directly, in order to change the environment in
 * mid-scan and to set the operand range by hand. As the scanner state and POSIXLY_CORRECT are
 * global, each test puts both into a known state before it scans.
 */
#include "cli/long_option.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

// All strings are copies, so a result stays valid after the argv that scan built is gone.
struct ScanResult {
    std::string trace;                  ///< returned values, "letter[=argument]" each
    std::vector<std::string> operands;  ///< argv[next_index..argc-1] after -1
    std::string messages;               ///< standard error
    int next_index = 0;
};

// Runs the scanner over the program's own option table until it returns -1.
ScanResult scan(std::vector<std::string> words, bool posixly_correct = false) {
    // Must come before the first next_option call, the only one that looks at the variable. An
    // empty value is enough, as the scanner asks only whether it is set.
    if (posixly_correct)
        setenv("POSIXLY_CORRECT", "", 1);
    else
        unsetenv("POSIXLY_CORRECT");
    // Inserted before any pointer is taken, since an insertion moves the strings. The expected
    // messages start with STAMPER.EXE, so they also check that the directory is cut off.
    words.insert(words.begin(), "C:\\BIN\\STAMPER.EXE");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Ends the vector with a null pointer, as a real argv does; argc does not count it.
    argv.push_back(nullptr);
    int argc = int(words.size());

    reset_option_scan();
    ScanResult result;
    testing::internal::CaptureStderr();
    // Keeps a scanner that never returns -1 from hanging the test; the trace then lacks its final
    // "-1" and the comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        int letter = next_option(argc, argv.data(), short_options, long_options);
        if (!result.trace.empty()) result.trace += ' ';
        if (letter == -1) {
            result.trace += "-1";
            break;
        }
        result.trace += letter == 0 ? std::string("0") : std::string(1, char(letter));
        // Tests for null rather than for empty text, so "--touch=" is traced as "t=" and a bare
        // "--touch" as "t".
        if (OptionScan.argument != nullptr) result.trace += std::string("=") + OptionScan.argument;
    }
    result.messages = testing::internal::GetCapturedStderr();
    result.next_index = OptionScan.next_index;
    // Read after the scan because next_option rearranges argv; these are the operands in their
    // final order.
    for (int i = OptionScan.next_index; i < argc; ++i) result.operands.push_back(argv[i]);
    // Keeps the setting from leaking into tests that run later in the same process.
    unsetenv("POSIXLY_CORRECT");
    return result;
}

// One command line, without the program name, and what scan should make of it.
struct ScanCase {
    std::vector<std::string> words;
    const char* trace;
    std::vector<std::string> operands;
    const char* messages;
};

const char* const ambiguous = "STAMPER.EXE: オプション `%s' は曖昧です。\n";

// Puts the word in place of the "%s", which must be present in the format.
std::string fill(const char* format, const std::string& word) {
    std::string text(format);
    text.replace(text.find("%s"), 2, word);
    return text;
}

// Each word is the start of more than one long name. The trace "0 -1" shows that the error uses up
// only that word and that the scan then ends normally with the operand intact.
TEST(CliNextOption, AmbiguousAbbreviations) {
    for (const char* word : {"--re", "--r", "--v", "--ve", "--ver", "--c", "--e", "--ex", "--n"}) {
        ScanResult r = scan({word, "a.lzh"});
        EXPECT_EQ(r.trace, "0 -1") << word;
        EXPECT_EQ(r.messages, fill(ambiguous, word)) << word;
        EXPECT_EQ(r.operands, std::vector<std::string>{"a.lzh"}) << word;
    }
}

// Each row gives the words, the trace, the operands and the messages. For a, -v, b, c, -R, -cx, d,
// --exam the trace is "v R c=x e -1": four options, x attached to c, and a b c d left in their
// first order.
TEST(CliNextOption, Cases) {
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
        {{"--exa=1", "x"}, "0 -1", {"x"}, "STAMPER.EXE: オプション `--exam' は引数を指定できません。\n"},
        {{"x", "--oldfile"}, "0 -1", {"x"}, "STAMPER.EXE: オプション `--oldfile' は引数が必要です。\n"},
        {{"--foo=bar", "x"}, "0 -1", {"x"}, "STAMPER.EXE: 認識できないオプションです。 `--foo=bar'\n"},
        {{"--reverse", "--rex", "x"}, "r 0 -1", {"x"}, "STAMPER.EXE: 認識できないオプションです。 `--rex'\n"},
        // permutation keeps the operands' order
        {{"a.lzh", "-v", "b.lzh"}, "v -1", {"a.lzh", "b.lzh"}, ""},
        {{"a.lzh", "-a", "x", "b.lzh"}, "a=x -1", {"a.lzh", "b.lzh"}, ""},
        {{"a", "-v", "b", "c", "-R", "-cx", "d", "--exam"}, "v R c=x e -1", {"a", "b", "c", "d"}, ""},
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
        {{"-qv", "x"}, "0 v -1", {"x"}, "STAMPER.EXE: 不正なオプションです。 -- q\n"},
        {{"-:", "x"}, "0 -1", {"x"}, "STAMPER.EXE: 不正なオプションです。 -- :\n"},
        {{"x", "-vc"}, "v 0 -1", {"x"}, "STAMPER.EXE: このオプションは引数が必要です。 -- c\n"},
        // nothing but options
        {{"-v", "-R"}, "v R -1", {}, ""},
        {{}, "-1", {}, ""},
    };
    for (const ScanCase& c : cases) {
        // Names the failing row by its words, as all rows share the same expectations.
        std::string label;
        for (const std::string& w : c.words) label += w + " ";
        ScanResult r = scan(c.words);
        EXPECT_EQ(r.trace, c.trace) << label;
        EXPECT_EQ(r.operands, c.operands) << label;
        EXPECT_EQ(r.messages, c.messages) << label;
        // Words and operands must add up: the extra 1 is the program name that scan puts in front.
        // For a.lzh -v b.lzh the index ends at 2, and 2 + 2 operands equals 3 words + 1.
        EXPECT_EQ(r.next_index + int(c.operands.size()), int(c.words.size()) + 1) << label;
    }
}

// Without permutation the first operand ends the scan, and all that follows stays where it is.
TEST(CliNextOption, PosixlyCorrectStopsAtFirstOperand) {
    ScanResult r = scan({"a.lzh", "-v"}, true);
    EXPECT_EQ(r.trace, "-1");
    EXPECT_EQ(r.operands, (std::vector<std::string>{"a.lzh", "-v"}));

    // A "--" behind the first operand is never reached, so it remains among the operands.
    r = scan({"-v", "a.lzh", "-R", "--", "-c1"}, true);
    EXPECT_EQ(r.trace, "v -1");
    EXPECT_EQ(r.operands, (std::vector<std::string>{"a.lzh", "-R", "--", "-c1"}));

    // Here "--" comes before any operand, so it is consumed even in this mode.
    r = scan({"-v", "--", "-R"}, true);
    EXPECT_EQ(r.trace, "v -1");
    EXPECT_EQ(r.operands, std::vector<std::string>{"-R"});
}

// Sets the variable between two calls. If it were read again, the scan would stop at b and never
// return R.
TEST(CliNextOption, OrderingIsReadOnlyOnTheFirstCall) {
    unsetenv("POSIXLY_CORRECT");
    std::string words[] = {"prog", "a", "-v", "b", "-R"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                    words[4].data(), nullptr};
    reset_option_scan();
    EXPECT_EQ(next_option(5, argv, short_options, long_options), 'v');
    setenv("POSIXLY_CORRECT", "1", 1);
    EXPECT_EQ(next_option(5, argv, short_options, long_options), 'R');
    EXPECT_EQ(next_option(5, argv, short_options, long_options), -1);
    unsetenv("POSIXLY_CORRECT");
    // The words now read prog, -v, -R, a, b, so the first operand is at 3.
    EXPECT_EQ(OptionScan.next_index, 3);
    EXPECT_STREQ(argv[3], "a");
    EXPECT_STREQ(argv[4], "b");
}

// Blocks of unequal length, three operands and two options, show that the exchange does not depend
// on equal sizes.
TEST(CliRotateOperands, ExchangesBlocksKeepingOrder) {
    std::string words[] = {"p", "o1", "o2", "o3", "x1", "x2"};
    char* argv[6];
    for (int i = 0; i < 6; ++i) argv[i] = words[i].data();
    reset_option_scan();
    // Normally next_option sets these; here they mark o1 to o3 as operands and x1 and x2 as the
    // options after them.
    OptionScan.first_operand = 1;
    OptionScan.last_operand = 4;
    OptionScan.next_index = 6;
    rotate_operands(argv);
    std::vector<std::string> got(argv, argv + 6);
    EXPECT_EQ(got, (std::vector<std::string>{"p", "x1", "x2", "o1", "o2", "o3"}));
    EXPECT_EQ(OptionScan.first_operand, 3);
    EXPECT_EQ(OptionScan.last_operand, 6);
    // Leaves no hand-made positions behind for the next user of the global state.
    reset_option_scan();
}

}  // namespace
