// Shared pieces of the fuzz targets: a private scratch directory, file
// helpers, the reset of the program's global state, and the way the
// program's own "end the process" paths come back to the target.
//
// host::exit_process is wrapped at link time (-Wl,--wrap): every call from
// the program's code throws ProcessExit instead of ending the process, so
// an input that reaches a fatal path (option errors, help, expansion
// errors) is an ordinary, finished run of the target.  Destructors run on
// the way out, as they would not on a real exit; nothing is leaked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

/// What the wrapped host::exit_process throws.
struct ProcessExit {
    int status;
};

/// Called once per process: time zone, stdin from /dev/null (so no key
/// read ever waits), and a fresh scratch directory.  The current directory
/// stays as it is (libFuzzer writes its corpus and artifacts there).
void init();

/// The path of a file in the scratch directory (an absolute name stays).
std::string path(const char* name);

/// Empties the scratch directory and puts the program's globals back into
/// their state at start (Settings, program_name, exit_status, the report
/// flags, the option scanner).
void reset();

void write_file(const char* name, const uint8_t* data, size_t size);
void write_file(const char* name, const Bytes& bytes);
/// The file's bytes; false when it does not exist.
bool read_file(const char* name, Bytes& bytes);
bool exists(const char* name);
/// Names of the files in the scratch directory.
std::vector<std::string> files();

/// Stops the run with a message: an invariant of the target was broken.
[[noreturn]] void violated(const char* what);

/// The spans [offset, offset + length) of the member headers of an archive,
/// found by an independent walk over its bytes (with the retry at offset
/// 128 when the first header has no accepted method).  The header edit
/// pass may write only inside these spans.
struct Span {
    size_t offset;
    size_t length;
};
std::vector<Span> header_spans(const Bytes& archive);

/// True when after has the same bytes as before at every position below
/// limit that no span covers.
bool same_outside(const Bytes& before, const Bytes& after, size_t limit,
                  const std::vector<Span>& spans);

}  // namespace fuzz
