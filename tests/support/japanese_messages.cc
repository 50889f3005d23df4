// Linked into the unit tests of the layers: their messages come out in
// Japanese, from the catalog of the build, as the program writes them in a
// Japanese locale.
#include <cstdlib>

#include <gtest/gtest.h>

#include "host/host.h"

namespace {

class JapaneseMessages final : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        host::init_messages("stamper", STAMPER_LOCALE_DIRECTORY);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JapaneseMessages);

}  // namespace
