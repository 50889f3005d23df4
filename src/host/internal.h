// Pieces shared by the host layer's own files.
#pragma once

#include <string>

struct stat;

namespace host {
struct FileStatus;
void fill_status(FileStatus& status, const struct stat* st);

/// Where a path's call goes: relative to the directory of the thread's
/// DirectoryScope when the path is inside it (anchored; a link is then not
/// followed where the call can refuse one), else as written (AT_FDCWD).
struct At {
    int dir;
    const char* name;
    bool anchored;
};
At at(const char* path);
/// Flushes a directory's entries to disk (after a rename into it).
void sync_directory(const std::string& directory);
}  // namespace host
