/*
 * Runs texts through the stamp parser and compares both the fields and the complete message
 * output. The tests share one helper, which captures the messages and also holds the quiet check
 * against the parser, so each table row exercises both functions. Accepted stamps must write
 * nothing; rejected ones must write exactly the expected lines.
 */
#include "cli/stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "report/capture.h"

namespace {

const char* const bad = "stamper: 日付と時刻の指定が正しくありません。\n";
// A four-digit year out of range writes two lines, the reason first and then the general message.
const char* const bad_year =
    "stamper: 年は1980-2107の範囲に限られます。\n"
    "stamper: 日付と時刻の指定が正しくありません。\n";

struct Parsed {
    std::optional<ops::StampArgument> stamp;
    std::string messages;
};

// Parses one text with a fresh capture, so no messages carry over between rows. The braces matter:
// their initializers run from left to right, so the messages are read after the parser has written
// them.
Parsed parse(const std::string& text) {
    report::Capture capture;
    Parsed parsed{cli::parse_stamp_argument(text.c_str(), capture.report),
                  capture.err + capture.out};
    // The quiet test agrees with the parser on every text.
    EXPECT_EQ(cli::is_valid_stamp(text.c_str()), parsed.stamp.has_value()) << text;
    return parsed;
}

// Expected years count from 1980. Two digits below 80 belong to the next century: "00" gives 0 -
// 80 + 100 = 20, which is 2000, and "79" gives 99, which is 2079.
TEST(CliStamp, ValidStamps) {
    const struct {
        const char* text;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"9512312359", 15, 12, 31, 23, 59, 0}, {"199512312359.30", 15, 12, 31, 23, 59, 30},
        {"8001010000", 0, 1, 1, 0, 0, 0},      {"0001010000", 20, 1, 1, 0, 0, 0},
        {"7912312359", 99, 12, 31, 23, 59, 0}, {"203712312359.59", 57, 12, 31, 23, 59, 59},
        {"203801010000", 58, 1, 1, 0, 0, 0},   {"210712312359.59", 127, 12, 31, 23, 59, 59},
        {"9602290000", 16, 2, 29, 0, 0, 0},    // a leap year
        {"200002290000", 20, 2, 29, 0, 0, 0},  // 2000 is one
        {"9504300000", 15, 4, 30, 0, 0, 0},    {"198001010000.00", 0, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.text);
        // Stops the test here on failure, because the field checks below dereference the optional.
        ASSERT_TRUE(p.stamp.has_value()) << c.text;
        EXPECT_EQ(p.messages, "") << c.text;
        EXPECT_EQ(p.stamp->year, c.year) << c.text;
        EXPECT_EQ(p.stamp->month, c.month) << c.text;
        EXPECT_EQ(p.stamp->day, c.day) << c.text;
        EXPECT_EQ(p.stamp->hour, c.hour) << c.text;
        EXPECT_EQ(p.stamp->minute, c.minute) << c.text;
        EXPECT_EQ(p.stamp->second, c.second) << c.text;
    }
}

TEST(CliStamp, EightDigitsTakeTheCurrentYear) {
    Parsed p = parse("12312359");
    ASSERT_TRUE(p.stamp.has_value());
    // The host's year counts from 1900 and the stamp's from 1980, so a host year of 125 becomes
    // 45.
    EXPECT_EQ(p.stamp->year, host::local_time(host::now()).year + 1900 - 1980);
    EXPECT_EQ(p.stamp->month, 12);
    EXPECT_EQ(p.stamp->day, 31);
    EXPECT_EQ(p.stamp->hour, 23);
    EXPECT_EQ(p.stamp->minute, 59);
    EXPECT_EQ(p.stamp->second, 0);
}

// Covers bad dates, fields, lengths and characters. 30 February without a year fails whatever the
// current year is, and 29 February 2100 fails because 2100 is divisible by 100 but not by 400.
TEST(CliStamp, RejectedStamps) {
    const struct {
        std::string text;
        const char* messages;
    } cases[] = {
        {"210801010000", bad_year},
        {"197912312359", bad_year},
        // dates that do not exist
        {"9502300000", bad},
        {"9502290000", bad},
        {"9504310000", bad},
        {"02300000", bad},
        {"9511310000", bad},
        {"210002290000", bad},
        {"951231235.9", bad},
        {"9512312359.60", bad},
        {"9512312359.5", bad},
        {"9512312359.123", bad},
        {"9512312359.", bad},
        {"9512312359.x5", bad},
        {"95.12.31", bad},
        {"9512312360", bad},
        {"9513312359", bad},
        {"9500312359", bad},
        {"9512322359", bad},
        {"9512002359", bad},
        {"9512312459", bad},
        {"512312359", bad},
        {"12312359AB", bad},
        {"1231235", bad},
        {"95123123590", bad},
        {"1995123123590", bad},
        {"", bad},
        {".30", bad},
        {"+512312359", bad},
        {"９５12312359", bad},
        {std::string(300, '1'), bad},
        // a month out of range is found before the year
        {"210813312359", bad},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_FALSE(p.stamp.has_value()) << c.text;
        EXPECT_EQ(p.messages, c.messages) << c.text;
    }
}

}  // namespace
