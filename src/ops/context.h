// What every operation is given: the options it reads, the reporter it
// writes to, and where the answers to its questions come from.
#pragma once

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

class Leftovers;

struct Context {
    const Options& options;
    report::Reporter& report;
    Prompt& prompt;
    /// The local zone the run read: DOS stamps and file times are in it.
    const host::Zone& zone;
    /// The temporary files of stopped runs met so far, when the caller keeps
    /// them for many archives.
    Leftovers* leftovers = nullptr;
};

}  // namespace ops
