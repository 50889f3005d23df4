#include "cli/stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/settings.h"
#include "host/host.h"

namespace {

const char* const bad = "stamper: 日付と時刻の指定が正しくありません。\n";
const char* const bad_year =
    "stamper: 年は1980-2037の範囲に限られます。\n"
    "stamper: 日付と時刻の指定が正しくありません。\n";

class CliStamp : public testing::Test {
protected:
    void SetUp() override { std::strcpy(program_name, "stamper"); }
};

int parse(const std::string& text, std::string& messages) {
    testing::internal::CaptureStderr();
    int result = parse_stamp_argument(text.c_str());
    messages = testing::internal::GetCapturedStderr();
    return result;
}

TEST_F(CliStamp, ValidStamps) {
    const struct {
        const char* text;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"9512312359", 15, 12, 31, 23, 59, 0},
        {"199512312359.30", 15, 12, 31, 23, 59, 30},
        {"8001010000", 0, 1, 1, 0, 0, 0},
        {"0001010000", 20, 1, 1, 0, 0, 0},
        {"7912312359", 99, 12, 31, 23, 59, 0},
        {"9502300000", 15, 2, 30, 0, 0, 0},
        {"203712312359.59", 57, 12, 31, 23, 59, 59},
        {"198001010000.00", 0, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string messages;
        StampArgument = StampArgumentRecord();
        EXPECT_EQ(parse(c.text, messages), 0) << c.text;
        EXPECT_EQ(messages, "") << c.text;
        EXPECT_EQ(StampArgument.year, c.year) << c.text;
        EXPECT_EQ(StampArgument.month, c.month) << c.text;
        EXPECT_EQ(StampArgument.day, c.day) << c.text;
        EXPECT_EQ(StampArgument.hour, c.hour) << c.text;
        EXPECT_EQ(StampArgument.minute, c.minute) << c.text;
        EXPECT_EQ(StampArgument.second, c.second) << c.text;
    }
}

TEST_F(CliStamp, EightDigitsTakeTheCurrentYear) {
    std::string messages;
    StampArgument.second = 17;
    ASSERT_EQ(parse("12312359", messages), 0);
    EXPECT_EQ(StampArgument.year, host::local_time(host::now()).year + 1900 - 1980);
    EXPECT_EQ(StampArgument.month, 12);
    EXPECT_EQ(StampArgument.day, 31);
    EXPECT_EQ(StampArgument.hour, 23);
    EXPECT_EQ(StampArgument.minute, 59);
    EXPECT_EQ(StampArgument.second, 0);
}

TEST_F(CliStamp, RejectedStamps) {
    const struct {
        std::string text;
        const char* messages;
    } cases[] = {
        {"203801010000", bad_year},  {"197912312359", bad_year},
        {"951231235.9", bad},        {"9512312359.60", bad},      {"9512312359.5", bad},
        {"9512312359.123", bad},     {"9512312359.", bad},        {"9512312359.x5", bad},
        {"95.12.31", bad},           {"9512312360", bad},         {"9513312359", bad},
        {"9500312359", bad},         {"9512322359", bad},         {"9512002359", bad},
        {"9512312459", bad},         {"512312359", bad},          {"12312359AB", bad},
        {"1231235", bad},            {"95123123590", bad},        {"1995123123590", bad},
        {"", bad},                   {".30", bad},                {"+512312359", bad},
        {"９５12312359", bad},       {std::string(300, '1'), bad},
    };
    for (const auto& c : cases) {
        std::string messages;
        EXPECT_EQ(parse(c.text, messages), -1) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
    }
}

}  // namespace
