// A sink that keeps what is written to it, in order, to be written out
// later through a Reporter: the messages of one archive worked on beside
// others, held until every earlier archive's messages are out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/reporter.h"

namespace report {

/// The writes and flushes made to it, both streams in one sequence, so that
/// Reporter::replay() gives the standard streams exactly the calls that a
/// Reporter writing to them directly would have made.  Its own streams never
/// fail.
class Recording final : public Sink {
public:
    void write(host::Stream stream, std::string_view bytes) override;
    void flush(host::Stream stream) override;
    host::Error failure(host::Stream) const override { return {}; }

    bool empty() const { return pieces_.empty(); }
    /// Forgets everything kept (the capacity stays, for the next archive).
    void clear() {
        bytes_.clear();
        pieces_.clear();
    }

private:
    friend class Reporter;
    /// One write (the bytes from the previous piece's end to end) or one
    /// flush (no bytes).
    struct Piece {
        host::Stream stream;
        bool flush;
        size_t end;
    };
    std::string bytes_;
    std::vector<Piece> pieces_;
};

}  // namespace report
