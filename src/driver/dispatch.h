// The per-path dispatcher and directory recursion.
#pragma once

#include <string>
#include <vector>

#include "driver/settings.h"

/// Runs the operations that Settings asks for on one path.
ProcessResult dispatch_path(std::string path);

/// The names of one directory's entries, read in full when opened.
struct DirectoryListing {
    std::vector<std::string> names;
    size_t next = 0;
};

/// Walks a directory under -R: 0, or -1 when it cannot be opened or a child
/// path would be too long.
int recurse_directory(const std::string& path);

bool open_directory(const std::string& path, DirectoryListing& listing);
const std::string* read_directory(DirectoryListing& listing);
