// The wildcard compiler and matcher (arguments::wildcard::Expander).  Input:
// byte 0 (bit 0 Shift-JIS text rules, else UTF-8), then a pattern, a zero
// byte and an entry name.  Every alternative of the pattern's braces is
// compiled, upper-cased and matched against the name.
// Invariants: a character is 1 to 4 bytes; the matcher takes every
// component the compiler made; a pattern without any special character is
// its own single alternative and matches its own text.
#include <string>

#include "arguments/wildcard.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::clear();
    const arguments::TextRules rules = (data[0] & 1) ? arguments::TextRules::shift_jis
                                                     : arguments::TextRules::utf8;
    report::Reporter report("stamper", 1, false, fuzz::messages());
    arguments::wildcard::Expander expander(rules, std::nullopt, report);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string pattern = rest.substr(0, zero);
    const std::string name = zero == std::string::npos ? pattern : rest.substr(zero + 1);

    for (size_t at = 0, step = 0; at < pattern.size(); at += step) {
        step = expander.char_length(pattern, at);
        if (step < 1 || step > 4) fuzz::violated("a character is not 1 to 4 bytes");
    }
    const auto alternatives = expander.expand_braces(pattern);
    if (alternatives) {
        size_t n = 0;
        for (const std::string& alternative : *alternatives) {
            if (++n > 64) break;
            const auto compiled = expander.compile_pattern(alternative);
            if (!compiled) continue;
            if (!expander.match_name(name, expander.upper_case_pattern(*compiled)))
                fuzz::violated("the matcher refused a component the compiler made");
        }
    }
    bool plain = !pattern.empty();
    for (unsigned char c : pattern)
        if (c < 0x20 || c >= 0x7F || std::string("*?[]{},%~/\\").find(char(c)) != std::string::npos)
            plain = false;
    if (plain) {
        if (!alternatives || alternatives->size() != 1 || alternatives->front() != pattern)
            fuzz::violated("a plain pattern is not its own single alternative");
        const auto compiled = expander.compile_pattern(pattern);
        if (!compiled) fuzz::violated("a plain pattern does not compile");
        const auto matched = expander.match_name(pattern, expander.upper_case_pattern(*compiled));
        if (!matched || !*matched) fuzz::violated("a plain pattern does not match its own text");
    }
    return 0;
}
