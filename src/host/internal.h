// Pieces shared by the host layer's own files.
#pragma once

#include <string>

struct stat;

namespace host {
struct FileStatus;
void fill_status(FileStatus& status, const struct stat* st);
/// Flushes a directory's entries to disk (after a rename into it).
void sync_directory(const std::string& directory);
}  // namespace host
