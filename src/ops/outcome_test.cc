/*
 * Checks that combining two outcomes keeps the graver one in either order, and pins the exit
 * status numbers.
 */
#include "ops/outcome.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ops::Outcome;

TEST(Outcome, PrecedenceAndStatuses) {
    // Lowest first: done < ignored < would_change < failed.
    const Outcome order[] = {Outcome::done, Outcome::ignored, Outcome::would_change,
                             Outcome::failed};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            // The larger index wins: i = 3, j = 1 must give failed.
            EXPECT_EQ(ops::combine(order[i], order[j]), order[std::max(i, j)]) << i << " " << j;
        }
    EXPECT_EQ(ops::exit_status(Outcome::done), 0);
    // Status numbers don't follow precedence: failed is 1 yet outweighs would_change, 4.
    EXPECT_EQ(ops::exit_status(Outcome::failed), 1);
    EXPECT_EQ(ops::exit_status(Outcome::ignored), 3);
    EXPECT_EQ(ops::exit_status(Outcome::would_change), 4);
    // No Outcome maps to 2.
    EXPECT_EQ(report::status::usage, 2);
}

}  // namespace
