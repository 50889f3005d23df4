/*
 * Builds the lines of a dry run as text and changes no file. A caller turns the old and new values
 * into strings with the shown_ functions, then hands them to list_change with one of the change
 * texts, which prints a single line through the context's reporter.
 */
#include "ops/dry_run.h"

#include <cstdio>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "report/escape.h"

namespace ops {

using report::Level;

namespace change {
// N_ leaves these texts untranslated; list_change looks up the translation when it prints.
const char* const archive_time = N_("time stamp");
const char* const member_time = N_("member time stamp");
const char* const member_name = N_("member name");
const char* const header_checksum = N_("header checksum");
const char* const header_crc = N_("header CRC");
const char* const size = N_("size");
const char* const backup = N_("backup");
const char* const garbage_file = N_("garbage file");
const char* const mac_kept = N_("Mac LZH kept as");
const char* const plain_archive = N_("plain archive");
const char* const journal = N_("journal of a stopped run");
}  // namespace change

// Path and member name are escaped here, but old_value and new_value are printed as given, so a
// name from an archive has to go through shown_name first.
void list_change(const std::string& path, const std::string* member, const char* what,
                 const std::string& old_value, const std::string& new_value,
                 const Context& context) {
    report::Reporter& report = context.report;
    const std::string shown_path = shown_name(path);
    const std::string& text = report.text(what);
    if (member != nullptr)
        report.out(Level::errors, "%s: %s\t : %s: %s: %s -> %s\n", report.program(),
                   shown_path.c_str(), shown_name(*member).c_str(), text.c_str(), old_value.c_str(),
                   new_value.c_str());
    else
        report.out(Level::errors, "%s: %s\t : %s: %s -> %s\n", report.program(), shown_path.c_str(),
                   text.c_str(), old_value.c_str(), new_value.c_str());
}

std::string shown_time(int64_t time) {
    const host::LocalTime t = host::local_time(time);
    char text[64];
    // The year counts from 1900 and the month from 0: year 124, month 0 gives 2024-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year + 1900, t.month + 1,
                  t.day, t.hour, t.minute, t.second);
    return text;
}

std::string shown_dos_stamp(uint32_t stamp) {
    const lzh::DosFields f = lzh::unpack_dos(stamp);
    char text[64];
    // Years count from 1980 and seconds in twos, so 44 and 29 give 2024 and 58; the month is
    // already 1-based.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.years + 1980, f.month,
                  f.day, f.hour, f.minute, 2 * f.seconds2);
    return text;
}

std::string shown_name(std::string_view bytes) { return report::escape_controls(bytes); }

std::string shown_existing(const std::string& path, const Context& context) {
    if (!host::exists(path.c_str())) return "-";
    return context.report.text(N_("an existing file"));
}

}  // namespace ops
