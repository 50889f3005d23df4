// Unit tests of one archive path in the ops layer: a scratch directory, the
// default options, a reporter that keeps what it writes (verbosity 3), a
// prompt with no key to give, the zone of TZ, and the context of them all.
// Header only: it is built with the tests of the layer that has ops/.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "ops/context.h"
#include "report/capture.h"
#include "run.h"

namespace ops_test {

/// A prompt without keys: every question is answered as at the end of input.
class NoKeys final : public ops::Prompt {
public:
    int key() override { return -1; }
};

/// The context of a run on dir/A.LZH.
class ArchiveTest : public ::testing::Test {
protected:
    e2e::TempDir dir;
    report::Capture capture{3};
    ops::Options options;
    NoKeys keys;
    const host::Zone zone{host::environment_variable("TZ")};
    ops::Context context{options, capture.report, keys, zone};
    const std::string archive = dir / "A.LZH";
};

}  // namespace ops_test
