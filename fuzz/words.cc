// arguments::split_words (the STAMPER variable) and arguments::expand_indirect_files.
// Input: byte 0 selects: bit 0 clear, the rest (to its first zero byte) is
// a variable value for split_words; bit 0 set, the rest is the text of an
// indirect file WORDS, named by the word "@WORDS" (bit 1 clear) or as the
// configuration file (bit 1 set); bit 2 adds a word naming a missing file.
// Invariants: split_words makes no more bytes than it is given; an indirect
// file gives exactly its runs of bytes between blanks, tabs and line ends,
// in order (refused with the usage status 2 when one is longer than a
// path), "@@x" gives "@x", and a missing file ends the run with status 2.
#include <optional>
#include <string>
#include <vector>

#include "arguments/indirect.h"
#include "arguments/sources.h"
#include "harness.h"
#include "host/host.h"
#include "report/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::clear();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(data[0] & 1)) {
        const std::string value = rest.substr(0, rest.find('\0'));
        size_t total = 0;
        for (const std::string& w : arguments::split_words(value.c_str())) total += w.size();
        if (total > value.size()) fuzz::violated("split_words made more bytes than it was given");
        return 0;
    }
    const bool as_config = data[0] & 2, missing = data[0] & 4;
    fuzz::write_file("WORDS", reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    const std::string word = "@" + fuzz::path("WORDS");
    std::vector<std::string> arguments{"stamper"};
    if (!as_config) arguments.push_back(word);
    arguments.push_back("@@x");
    if (missing) arguments.push_back("@" + fuzz::path("MISSING"));
    report::Reporter report("stamper", 1, false, fuzz::messages());
    const std::optional<report::ExitRequest> exit =
        arguments::expand_indirect_files(as_config ? word : std::string(), arguments, report);

    std::vector<std::string> runs;
    std::string run;
    bool too_long = false;
    for (char c : rest) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!run.empty()) runs.push_back(run);
            run.clear();
        } else {
            run += c;
            too_long = too_long || run.size() > host::path_limit();
        }
    }
    if (!run.empty()) runs.push_back(run);
    if (missing || too_long) {
        if (!exit || exit->status != report::status::usage)
            fuzz::violated("an unreadable indirect file did not end the run with 2");
        return 0;
    }
    if (exit) fuzz::violated("a readable indirect file ended the run");
    std::vector<std::string> expected{"stamper"};
    if (as_config) {
        expected.push_back("@x");
        expected.insert(expected.end(), runs.begin(), runs.end());
    } else {
        expected.insert(expected.end(), runs.begin(), runs.end());
        expected.push_back("@x");
    }
    if (arguments != expected)
        fuzz::violated("the indirect file's words are not its blank-separated runs");
    return 0;
}
