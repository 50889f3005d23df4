// The outcome of one operation on one path, and how outcomes combine.
#pragma once

#include "report/status.h"

namespace ops {

enum class Outcome {
    done,          ///< the path was done
    ignored,       ///< not an archive for this operation, wrong extension, skipped
    would_change,  ///< a dry run found a change it would make
    failed,        ///< the operation failed
};

/// A failure outweighs a change a dry run would make, which outweighs a
/// skip, which outweighs done.
constexpr Outcome combine(Outcome a, Outcome b) {
    if (a == Outcome::failed || b == Outcome::failed) return Outcome::failed;
    if (a == Outcome::would_change || b == Outcome::would_change) return Outcome::would_change;
    if (a == Outcome::ignored || b == Outcome::ignored) return Outcome::ignored;
    return Outcome::done;
}

/// The process's exit status for the combined outcome of every path.
constexpr int exit_status(Outcome outcome) {
    switch (outcome) {
        case Outcome::done: return report::status::done;
        case Outcome::ignored: return report::status::ignored;
        case Outcome::would_change: return report::status::would_change;
        case Outcome::failed: return report::status::failed;
    }
    return report::status::failed;
}

}  // namespace ops
