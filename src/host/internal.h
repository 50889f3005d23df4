// Pieces shared by the host layer's own files.
#pragma once

struct stat;

namespace host {
struct FileStatus;
void fill_status(FileStatus& status, const struct stat* st);
}  // namespace host
