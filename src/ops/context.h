// What every operation is given: the options it reads, the reporter it
// writes to, and where the answers to its questions come from.
#pragma once

#include <string>

#include "host/host.h"
#include "lzh/dos_time.h"
#include "ops/options.h"
#include "report/reporter.h"

namespace ops {

/// The source of the answer to the overwrite question.
class Prompt {
public:
    virtual ~Prompt() = default;
    /// One answer key, or -1 at the end of input.
    virtual int key() = 0;
};

/// Answers from standard input.
class ConsolePrompt final : public Prompt {
public:
    int key() override;
};

/// The status of a path as the caller found it just before (lstat), so that
/// the operation need not ask for it again.
struct KnownStatus {
    std::string path;
    host::FileStatus status;
};

struct Context {
    const Options& options;
    report::Reporter& report;
    Prompt& prompt;
    const KnownStatus* known = nullptr;
    /// The local times of DOS stamps met so far in the run, when the caller
    /// keeps them for many archives.
    lzh::DosClock* clock = nullptr;
};

}  // namespace ops
