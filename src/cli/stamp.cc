#include "cli/stamp.h"

#include <cstring>

#include "driver/settings.h"
#include "host/host.h"
#include "lzh/timestamp.h"

StampArgumentRecord StampArgument;

namespace {

bool all_digits(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int two_digits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

int invalid() {
    err("%s: 日付と時刻の指定が正しくありません。\n", program_name);
    return -1;
}

}  // namespace

int parse_stamp_argument(const char* text) {
    // A valid stamp has at most 15 characters; anything beyond the working
    // copy's 255 is refused outright.
    char copy[256];
    size_t length = std::strlen(text);
    if (length >= sizeof copy) return invalid();
    std::memcpy(copy, text, length + 1);

    char* period = std::strchr(copy, '.');
    if (period != std::strrchr(copy, '.')) return invalid();
    StampArgument.second = 0;
    if (period != nullptr) {
        const char* seconds = period + 1;
        if (std::strlen(seconds) != 2 || !all_digits(seconds, 2)) return invalid();
        int value = two_digits(seconds);
        if (value > 59) return invalid();
        StampArgument.second = int16_t(value);
        *period = '\0';
        length = size_t(period - copy);
    }

    if (length < 8 || !all_digits(copy, length)) return invalid();
    const char* end = copy + length;

    int minute = two_digits(end - 2);
    if (minute > 59) return invalid();
    StampArgument.minute = int16_t(minute);
    int hour = two_digits(end - 4);
    if (hour > 23) return invalid();
    StampArgument.hour = int16_t(hour);
    int day = two_digits(end - 6);
    if (day < 1 || day > 31) return invalid();
    StampArgument.day = int16_t(day);
    int month = two_digits(end - 8);
    if (month < 1 || month > 12) return invalid();
    StampArgument.month = int16_t(month);

    switch (length) {
    case 8:
        StampArgument.year = int16_t((calendar_to_dos(host::now()) >> 25) & 0x7F);
        break;
    case 10: {
        int year = two_digits(copy) - 80;
        if (year < 0) year += 100;
        StampArgument.year = int16_t(year);
        break;
    }
    case 12: {
        int year = two_digits(copy) * 100 + two_digits(copy + 2);
        if (year < 1980 || year > 2037) {
            err("%s: 年は1980-2037の範囲に限られます。\n", program_name);
            return invalid();
        }
        StampArgument.year = int16_t(year - 1980);
        break;
    }
    default:
        return invalid();
    }
    return 0;
}
