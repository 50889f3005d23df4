// Helpers of every operation that writes a file beside an archive.
#pragma once

#include <cstdint>
#include <string>

#include "driver/settings.h"
#include "host/host.h"

/// The path with the extension of its final component removed.
std::string strip_extension(const char* path);

/// One key, echoed to standard output; 0 to 255 (end of input reads as 0).
int read_key_echo();

/// The overwrite question for an existing target; true for yes.  On no it
/// has written the skip message naming subject.
bool ask_overwrite(const char* target, const char* subject);

// The reported file steps of every operation that writes beside an archive:
// failures on standard error from verbosity 1, successes on standard output
// from verbosity 4.

/// A failed step: call_format (such as "%s: fopen(): ", filled with
/// program_name), then the system error for name.
void report_step_failure(const char* call_format, const char* name);
void report_opened(const char* name);
void report_closed(const char* name);
/// Removes name, reporting either way; false when it could not be removed.
bool remove_reported(const char* name);
/// Renames old_name to new_name; false (reported) when that fails.
bool rename_reported(const char* old_name, const char* new_name);

/// Copies from input's position to its end: 0 or -1 (reported).
int copy_rest(host::File& output, host::File& input, const char* output_name,
              const char* input_name);

/// Copies exactly count bytes: 0 or -1 (reported).
int copy_bytes(host::File& output, host::File& input, const char* output_name,
               const char* input_name, uint32_t count);

/// Copies the whole file source to destination with source's time:
/// 0, 3 (declined) or -1.
ProcessResult copy_file(const char* destination, const char* source);

/// copy_file, but the copy gets time instead of source's modification time
/// (the -m backup of an archive that the edit pass has written to).
ProcessResult copy_file_with_time(const char* destination, const char* source, int64_t time);
