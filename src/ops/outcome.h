// The outcome of one operation on one path, and how outcomes combine.
#pragma once

namespace ops {

enum class Outcome {
    done,     ///< the path was done
    ignored,  ///< not an archive for this operation, wrong extension, skipped
    failed,   ///< the operation failed
};

/// A failure outweighs a skip, a skip outweighs done.
constexpr Outcome combine(Outcome a, Outcome b) {
    if (a == Outcome::failed || b == Outcome::failed) return Outcome::failed;
    if (a == Outcome::ignored || b == Outcome::ignored) return Outcome::ignored;
    return Outcome::done;
}

/// The process's exit status for the combined outcome of every path: 0, 3,
/// or -1 (which the system sees as 255).
constexpr int exit_status(Outcome outcome) {
    switch (outcome) {
        case Outcome::done: return 0;
        case Outcome::ignored: return 3;
        case Outcome::failed: return -1;
    }
    return -1;
}

}  // namespace ops
