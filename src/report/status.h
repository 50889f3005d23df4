// The exit statuses of the process, in the Unix manner, so that xargs,
// find -exec, make and set -e can tell them apart.
#pragma once

namespace report::status {

inline constexpr int done = 0;          ///< every path done; also help and version
inline constexpr int failed = 1;        ///< at least one path failed
inline constexpr int usage = 2;         ///< the command line could not be used
inline constexpr int ignored = 3;       ///< only skips, no failure
inline constexpr int would_change = 4;  ///< a dry run would make a change

}  // namespace report::status
