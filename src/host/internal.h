// Pieces shared by the host layer's own files.
#pragma once

struct stat;

namespace host {
struct FileStatus;
/// Remembers a failure's system error value for error_number().
void record_error(int value);
void fill_status(FileStatus& status, const struct stat* st);
}  // namespace host
