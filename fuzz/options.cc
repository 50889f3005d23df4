// The option parser (cli::parse_options) and the -t stamp argument
// (cli::parse_stamp_argument, cli::is_valid_stamp).  Input: byte 0 selects:
// bit 0 set, the rest (to its first zero byte) is a stamp; else the rest is
// an argument vector (words separated by zero bytes, after the program
// path) and bits 1 and 2 are the trimmer and unshell presets.
// Invariants: the two stamp readers agree, and an accepted stamp has every
// field in range; parse_options ends a run only with the usage status (2)
// or, after the help or the version, with 0; and an
// accepted command line has its operands among its words in their order,
// keeps the presets, has a -t stamp only with -t and rename names of at
// most 255 bytes, and is refused once a further -a is put in front.
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/stamp.h"
#include "harness.h"
#include "report/status.h"

namespace {

void check_stamp(const ops::StampArgument& s) {
    if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour < 0 || s.hour > 23 ||
        s.minute < 0 || s.minute > 59 || s.second < 0 || s.second > 59 || s.year < 0 ||
        s.year > 127)
        fuzz::violated("an accepted stamp has a field out of range");
}

/// True when every word of part stands in whole, in the same order.
bool in_order(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 1;
    for (const std::string& word : part) {
        while (at < whole.size() && whole[at] != word) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::clear();
    report::Reporter report("stamper", 1, false, fuzz::messages());
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        const std::string text = rest.substr(0, rest.find('\0'));
        const auto stamp = cli::parse_stamp_argument(text.c_str(), report);
        if (stamp.has_value() != cli::is_valid_stamp(text.c_str()))
            fuzz::violated("parse_stamp_argument and is_valid_stamp disagree");
        if (stamp) check_stamp(*stamp);
        return 0;
    }
    const bool strip_preset = data[0] & 2, unshell_preset = data[0] & 4;
    std::vector<std::string> words{"stamper"};
    for (size_t at = 0; at <= rest.size() && words.size() < 64;) {
        size_t zero = rest.find('\0', at);
        if (zero == std::string::npos) zero = rest.size();
        words.push_back(rest.substr(at, zero - at));
        at = zero + 1;
    }
    // --files-from (any abbreviation of it begins "--fi") reads a list of
    // names from a file or standard input: a file system's matter, not the
    // parser's, and the only way to an accepted command line without operands.
    for (const std::string& word : words)
        if (word.rfind("--fi", 0) == 0) return 0;
    auto parsed = cli::parse_options(words, strip_preset, unshell_preset, cli::Ordering::permute,
                                     report);
    if (const auto* exit = std::get_if<report::ExitRequest>(&parsed)) {
        if (exit->status != report::status::usage && exit->status != report::status::done)
            fuzz::violated("the option parser ended a run with a status other than 2 or 0");
        return 0;
    }
    const cli::Command& command = std::get<cli::Command>(parsed);
    const ops::Options& o = command.options;
    if (command.operands.empty()) fuzz::violated("an accepted command line without an operand");
    if (!in_order(command.operands, words))
        fuzz::violated("the operands are not words of the line in order");
    if ((strip_preset && !o.strip) || (unshell_preset && !o.unshell))
        fuzz::violated("a preset was lost");
    if (o.touch_stamp) {
        if (!o.touch) fuzz::violated("a -t stamp without -t");
        check_stamp(*o.touch_stamp);
    }
    if (o.rename && (o.rename->old_name.size() > 255 || o.rename->new_name.size() > 255))
        fuzz::violated("a rename name longer than 255 bytes");
    // One more -a makes the rename names unpaired (or the line was no rename).
    std::vector<std::string> more = words;
    more.insert(more.begin() + 1, "-aX");
    if (!std::holds_alternative<report::ExitRequest>(
            cli::parse_options(more, strip_preset, unshell_preset, cli::Ordering::permute, report)))
        fuzz::violated("an accepted command line with one more -a is accepted");
    return 0;
}
