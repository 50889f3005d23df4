#include "cli/stamp.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "host/host.h"

namespace cli {

namespace {

/// Why a text is no stamp.
enum class StampFault {
    malformed,
    year_out_of_range,  ///< a four-digit year outside 1980 to 2107
};

bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int two_digits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

/// The number of days of a month (1 to 12) of a year.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::variant<ops::StampArgument, StampFault> read_stamp(std::string_view text) {
    ops::StampArgument stamp;
    const size_t period = text.find('.');
    if (period != text.rfind('.')) return StampFault::malformed;
    if (period != std::string_view::npos) {
        std::string_view seconds = text.substr(period + 1);
        if (seconds.size() != 2 || !all_digits(seconds)) return StampFault::malformed;
        stamp.second = two_digits(seconds, 0);
        if (stamp.second > 59) return StampFault::malformed;
        text = text.substr(0, period);
    }

    const size_t n = text.size();
    if (n < 8 || !all_digits(text)) return StampFault::malformed;
    // The fields count from the end; the year, if any, comes first.
    stamp.minute = two_digits(text, n - 2);
    if (stamp.minute > 59) return StampFault::malformed;
    stamp.hour = two_digits(text, n - 4);
    if (stamp.hour > 23) return StampFault::malformed;
    stamp.day = two_digits(text, n - 6);
    if (stamp.day < 1 || stamp.day > 31) return StampFault::malformed;
    stamp.month = two_digits(text, n - 8);
    if (stamp.month < 1 || stamp.month > 12) return StampFault::malformed;

    switch (n) {
        case 8: stamp.year = std::clamp(host::local_time(host::now()).year - 80, 0, 127); break;
        case 10:
            // 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
            stamp.year = two_digits(text, 0) - 80;
            if (stamp.year < 0) stamp.year += 100;
            break;
        case 12: {
            int year = two_digits(text, 0) * 100 + two_digits(text, 2);
            if (year < 1980 || year > 2107) return StampFault::year_out_of_range;
            stamp.year = year - 1980;
            break;
        }
        default: return StampFault::malformed;
    }
    // A date that does not exist, such as 31 April or 29 February of a
    // common year, is no stamp (as for touch -t).
    if (stamp.day > days_in_month(1980 + stamp.year, stamp.month)) return StampFault::malformed;
    return stamp;
}

}  // namespace

std::optional<ops::StampArgument> parse_stamp_argument(const char* text, report::Reporter& report) {
    std::variant<ops::StampArgument, StampFault> result = read_stamp(text);
    if (const ops::StampArgument* stamp = std::get_if<ops::StampArgument>(&result)) return *stamp;
    if (std::get<StampFault>(result) == StampFault::year_out_of_range)
        report.err_always("%s: the year must lie between 1980 and 2107\n", report.program());
    report.err_always("%s: invalid date and time\n", report.program());
    return std::nullopt;
}

bool is_valid_stamp(const char* text) {
    return std::holds_alternative<ops::StampArgument>(read_stamp(text));
}

}  // namespace cli
