// The Mac LZH conversion on any file.  Input: byte 0 verbosity, then the
// file.  Invariants: on success ARC.MAC is the input and ARC.LZH its tail
// from offset 128; on failure the input is whole under one of the names.
#include <cstring>

#include "edit/mac.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    Settings.verbosity = int16_t(data[0] % 6);
    const fuzz::Bytes input(data + 1, data + size);
    fuzz::write_file("ARC.LZH", input);
    host::FileStatus status;
    const std::string archive_path = fuzz::path("ARC.LZH");
    host::stat(archive_path.c_str(), status);
    ProcessResult r = convert_mac_lzh(archive_path.c_str(), status);
    fuzz::Bytes archive, kept;
    bool have_archive = fuzz::read_file("ARC.LZH", archive);
    bool have_kept = fuzz::read_file("ARC.MAC", kept);
    if (r == 0) {
        if (!have_kept || kept != input) fuzz::violated("ARC.MAC is not the input");
        size_t tail = input.size() > 128 ? input.size() - 128 : 0;
        if (!have_archive || archive.size() != tail ||
            (tail && std::memcmp(archive.data(), input.data() + 128, tail) != 0))
            fuzz::violated("ARC.LZH is not the input without its first 128 bytes");
    } else if (!(have_archive && archive == input) && !(have_kept && kept == input)) {
        fuzz::violated("a failed conversion lost the input");
    }
    return 0;
}
