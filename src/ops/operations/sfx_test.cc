// The search and name pieces of the self-extracting archive conversion.
#include "ops/operations/sfx.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

long find(const char* area, const char* text, uint32_t length) {
    return ops::find_bytes(reinterpret_cast<const uint8_t*>(area), text, length);
}

TEST(FindBytes, FirstOccurrenceInsideTheLengthOnly) {
    const char area[] = "xx-lh5--lh0-LHa's SFX";
    EXPECT_EQ(find(area, "-lh", 21), 2);
    EXPECT_EQ(find(area, "LHa's SFX", 21), 12);
    EXPECT_EQ(find(area, "LHa's SFX", 20), -1);               // ends past the bytes read
    EXPECT_EQ(find(area, "lha's sfx", 21), -1);               // case matters
    EXPECT_EQ(find(area, "xx-lh5--lh0-LHa's SFX!", 21), -1);  // longer than the area
    EXPECT_EQ(find("ab", "ab", 2), 0);
    EXPECT_EQ(find("", "a", 0), -1);
}

}  // namespace
