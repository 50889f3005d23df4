// The wildcard compiler and matcher.  Input: byte 0 (bit 0 Shift-JIS text
// rules), then a pattern, a zero byte and an entry name.  Every
// alternative of the pattern's braces is compiled, upper-cased and matched
// against the name.  Invariant: a pattern without any special character
// matches its own text.
#include <string>

#include "expand/wildcard.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    wildcard::text_rules_override = data[0] & 1;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t zero = rest.find('\0');
    std::string pattern = rest.substr(0, zero);
    std::string name = zero == std::string::npos ? pattern : rest.substr(zero + 1);
    try {
        for (size_t at = 0; at < pattern.size(); at += wildcard::char_length(pattern, at)) {
        }
        std::vector<std::string> alternatives = wildcard::expand_braces(pattern);
        size_t n = 0;
        for (const std::string& alternative : alternatives) {
            if (++n > 64) break;
            std::string component = wildcard::upper_case_pattern(wildcard::compile_pattern(alternative));
            wildcard::match_name(name, component);
        }
        bool plain = !pattern.empty();
        for (unsigned char c : pattern)
            if (c < 0x20 || c >= 0x7F || std::string("*?[]{},%~/\\").find(char(c)) != std::string::npos)
                plain = false;
        if (plain &&
            !wildcard::match_name(pattern, wildcard::upper_case_pattern(wildcard::compile_pattern(pattern))))
            fuzz::violated("a plain pattern does not match its own text");
    } catch (const fuzz::ProcessExit&) {
    }
    return 0;
}
