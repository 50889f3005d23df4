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
        if (!failure(stream)) (stream == host::Stream::out ? out : err).append(bytes);
    }
    void flush(host::Stream) override {}
    host::Error failure(host::Stream stream) const override {
        return stream == host::Stream::out ? out_failure : err_failure;
    }

    std::string out;
    std::string err;
    /// Set by a test: the stream then fails with this error and keeps
    /// nothing more.
    host::Error out_failure{};
    host::Error err_failure{};
    Reporter report;
};

}  // namespace report
