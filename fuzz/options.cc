// The option parser with the -t stamp argument.  Input: byte 0 selects:
// even, the rest is an argument vector (words separated by zero bytes,
// after the program path) for parse_options; odd, the rest is a stamp for
// parse_stamp_argument.  Every fatal path (help, version, usage errors)
// comes back as ProcessExit.  Invariants: a valid stamp has its fields in
// range; parse_options returns an index inside the vector.
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/stamp.h"
#include "driver/settings.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] & 1) {
            if (parse_stamp_argument(rest.c_str()) == 0) {
                const StampArgumentRecord& s = StampArgument;
                if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour < 0 ||
                    s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 || s.second > 59 ||
                    s.year < 0)
                    fuzz::violated("an accepted stamp has a field out of range");
            }
            return 0;
        }
        std::vector<std::string> words{"stamper"};
        size_t at = 0;
        while (at <= rest.size() && words.size() < 64) {
            size_t zero = rest.find('\0', at);
            if (zero == std::string::npos) zero = rest.size();
            words.push_back(rest.substr(at, zero - at));
            at = zero + 1;
        }
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int argc = int(words.size());
        int first = parse_options(argc, argv.data());
        if (first < 1 || first >= argc) fuzz::violated("the first operand lies outside the vector");
        if (Settings.rename_mask != 0 && Settings.rename_mask != 5)
            fuzz::violated("an accepted command line with a lone -a or -b");
    } catch (const fuzz::ProcessExit&) {
    }
    return 0;
}
