// The -t time-stamp argument, [[CC]YY]MMDDhhmm[.ss] in local time.
#pragma once

#include <cstdint>

/// The parsed stamp.
struct StampArgumentRecord {
    int16_t year = 0;    ///< calendar year minus 1980
    int16_t month = 0;   ///< 1 to 12
    int16_t day = 0;     ///< 1 to 31
    int16_t hour = 0;    ///< 0 to 23
    int16_t minute = 0;  ///< 0 to 59
    int16_t second = 0;  ///< 0 to 59
};

extern StampArgumentRecord StampArgument;

/// 0 when text is a valid stamp (StampArgument filled), -1 after the error
/// messages have been written.
int parse_stamp_argument(const char* text);
