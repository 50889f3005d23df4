#include "cli/options.h"

#include <gtest/gtest.h>

namespace {

TEST(CliOptionNumber, ReadsLikeAtoiKeepingLow16Bits) {
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"3", 3},        {"15", 15},      {"x", 0},          {"", 0},          {"  7", 7},
        {"\t 8z", 8},    {"+4", 4},       {"-1", -1},        {"-", 0},         {"12ab34", 12},
        {"4 5", 4},      {"- 5", 0},      {"+-3", 0},        {"65536", 0},     {"65537", 1},
        {"65535", -1},   {"32768", -32768}, {"-32769", 32767},
        // 10^21 = 2^21 * 5^21: its low 16 bits are 0, and 10^21 + 5 keeps the 5.
        {"1000000000000000000000", 0},   {"1000000000000000000005", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(option_number(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
