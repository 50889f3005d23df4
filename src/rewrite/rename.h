// Member rename by rewriting the archive.
#pragma once

#include "driver/settings.h"

/// Renames every member named Settings.old_name to Settings.new_name,
/// keeping the old archive as NAME.BAK.
ProcessResult rename_member(const char* path);
