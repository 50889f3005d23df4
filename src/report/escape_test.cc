// Control bytes of archive text, escaped for the messages.
#include "report/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeControls, ControlBytesBecomeEscapesAndNothingElseChanges) {
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"", ""},
        {"a\nb", "a\\nb"},
        {std::string("\a\b\t\n\v\f\r", 7), "\\a\\b\\t\\n\\v\\f\\r"},
        {"\x1B]2;title\x07\x1B[2J", "\\033]2;title\\a\\033[2J"},
        {std::string("\0\x01\x1F\x7F", 4), "\\000\\001\\037\\177"},
        // A backslash, printable ASCII, bytes of 0x80 and above (a Shift-JIS
        // name, whose second bytes may be 0x5C) stay as they are.
        {"dir\\x.c ~", "dir\\x.c ~"},
        {"\x95\x5C\x83\x7E\xFF\x80", "\x95\x5C\x83\x7E\xFF\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(report::escape_controls(c.in), c.shown) << c.shown;
}

TEST(EscapeControls, NoResultHoldsAControlByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = report::escape_controls(std::string(1, char(byte)));
        for (char c : shown) {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << byte;
            EXPECT_NE(static_cast<unsigned char>(c), 0x7F) << byte;
        }
    }
}

}  // namespace
