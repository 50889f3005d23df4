// split_words (the STAMPER variable) and the indirect-file reader.  Input:
// byte 0 selects: even, the rest is a variable value for split_words; odd,
// the rest is the text of an indirect file, read through "@WORDS".
// Invariant of the reader: the words are exactly the runs of bytes
// between blanks, tabs and line ends, in order.
#include <string>
#include <vector>

#include "cli/sources.h"
#include "expand/indirect.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (!(data[0] & 1)) {
            std::string value = rest.substr(0, rest.find('\0'));
            std::vector<std::string> words = split_words(value.c_str());
            size_t total = 0;
            for (const std::string& w : words) total += w.size();
            if (total > value.size()) fuzz::violated("split_words made more bytes than it was given");
            return 0;
        }
        fuzz::write_file("WORDS", reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
        std::vector<std::string> arguments{"stamper", "@" + fuzz::path("WORDS"), "@@x"};
        expand_indirect_files("", arguments);
        std::vector<std::string> expected{"stamper"};
        std::string word;
        for (char c : rest) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!word.empty()) expected.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) expected.push_back(word);
        expected.push_back("@x");
        if (arguments != expected) fuzz::violated("the indirect file's words are not its blank-separated runs");
    } catch (const fuzz::ProcessExit&) {
    }
    return 0;
}
