// The listing of a dry run (--dry-run): every change an operation would
// make, one line each, while nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ops/context.h"

namespace ops {

/// What a listed change is about (message texts, translated when listed).
namespace change {
extern const char* const archive_time;
extern const char* const member_time;
extern const char* const member_name;
extern const char* const header_checksum;
extern const char* const header_crc;
extern const char* const size;
extern const char* const backup;
extern const char* const garbage_file;
extern const char* const mac_kept;
extern const char* const plain_archive;
extern const char* const journal;
}  // namespace change

/// Lists one change to the archive at path: "what: old -> new", after the
/// member's name when the change is a member's (member not null).  Shown
/// unless the verbosity is below the default.
void list_change(const std::string& path, const std::string* member, const char* what,
                 const std::string& old_value, const std::string& new_value,
                 const Context& context);

/// A calendar time as the listing shows it: "YYYY-MM-DD hh:mm:ss", local.
std::string shown_time(int64_t time);
/// A DOS stamp as the listing shows it, its fields as stored.
std::string shown_dos_stamp(uint32_t stamp);
/// Bytes from an archive as the listing shows them: control bytes escaped.
std::string shown_name(std::string_view bytes);
/// The old value of a file that a change would make: "-" when none is
/// there, else the words for the file it would replace.
std::string shown_existing(const std::string& path, const Context& context);

}  // namespace ops
