/*
 * Builds the escaped copy in one pass over the bytes, choosing for each between a plain copy, a
 * letter and three octal digits.
 */
#include "report/escape.h"

namespace report {

std::string escape_controls(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20
        // without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += '\\';
        switch (byte) {
            case '\a': shown += 'a'; break;
            case '\b': shown += 'b'; break;
            case '\t': shown += 't'; break;
            case '\n': shown += 'n'; break;
            case '\v': shown += 'v'; break;
            case '\f': shown += 'f'; break;
            case '\r': shown += 'r'; break;
            default:
                // The top two bits, then three and three: 0x1B gives 0, 3, 3.
                shown += char('0' + (byte >> 6));
                shown += char('0' + ((byte >> 3) & 7));
                shown += char('0' + (byte & 7));
                break;
        }
    }
    return shown;
}

}  // namespace report
