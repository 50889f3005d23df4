#include "report/recording.h"

namespace report {

void Recording::write(host::Stream stream, std::string_view bytes) {
    if (bytes.empty()) return;
    bytes_.append(bytes);
    // Writes in a row to one stream are one write.
    if (!pieces_.empty() && pieces_.back().stream == stream && !pieces_.back().flush) {
        pieces_.back().end = bytes_.size();
        return;
    }
    pieces_.push_back({stream, false, bytes_.size()});
}

void Recording::flush(host::Stream stream) { pieces_.push_back({stream, true, bytes_.size()}); }

}  // namespace report
