// A reporter whose messages are kept instead of written: for the tests of
// the layers above, and for anything else that wants the program's words
// as text.
#pragma once

#include <string>
#include <string_view>

#include "report/reporter.h"

namespace report {

class Capture final : public Sink {
public:
    explicit Capture(int verbosity = 1) : report("stamper", verbosity, false, *this) {}

    void write(host::Stream stream, std::string_view bytes) override {
        (stream == host::Stream::out ? out : err).append(bytes);
    }
    void flush(host::Stream) override {}

    std::string out;
    std::string err;
    Reporter report;
};

}  // namespace report
