// The header walk of the archive time stamp update.  Input: one option
// byte (bit 0 -r, bit 1 -d, the rest the verbosity), then the archive.
// Invariant: the walk only reads; the archive's bytes never change.
#include "harness.h"
#include "lzh/timestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    Settings.reverse = data[0] & 1;
    Settings.except_lhd = (data[0] >> 1) & 1;
    Settings.verbosity = int16_t((data[0] >> 2) % 6);
    fuzz::Bytes archive(data + 1, data + size);
    fuzz::write_file("ARC.LZH", archive);
    ProcessResult r = update_archive_time(fuzz::path("ARC.LZH").c_str());
    if (r != 0 && r != 3 && r != -1) fuzz::violated("result outside 0, 3, -1");
    fuzz::Bytes after;
    if (!fuzz::read_file("ARC.LZH", after) || after != archive)
        fuzz::violated("the time update changed the archive's bytes");
    return 0;
}
