// A reporter for the tests: what it writes is kept, not shown.
#pragma once

#include <string>
#include <string_view>

#include "report/reporter.h"

namespace cli::test {

class Capture final : public report::Sink {
public:
    explicit Capture(int verbosity = 1) : report("stamper", verbosity, false, *this) {}

    void write(host::Stream stream, std::string_view bytes) override {
        (stream == host::Stream::out ? out : err).append(bytes);
    }
    void flush(host::Stream) override {}

    std::string out;
    std::string err;
    report::Reporter report;
};

}  // namespace cli::test
