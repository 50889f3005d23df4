// The self-extracting conversion.  Input: byte 0 (low three bits the
// extension: .EXE .COM .X .R .BIN .LZH .exe; bit 3 -i, bit 4 -f, the rest
// verbosity), then the file.  Invariants: the input never changes; a
// converted archive is a tail of the input.
#include <cstring>
#include <string>

#include "harness.h"
#include "rewrite/sfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    static const char* const names[] = {"IN.EXE", "IN.COM", "IN.X", "IN.R",
                                        "IN.BIN", "IN.LZH", "in.exe", "IN.EXE"};
    const char* name = names[data[0] & 7];
    Settings.ignore = (data[0] >> 3) & 1;
    Settings.force = (data[0] >> 4) & 1;
    Settings.verbosity = int16_t((data[0] >> 5) % 6);
    const fuzz::Bytes input(data + 1, data + size);
    fuzz::write_file(name, input);
    std::string new_name;
    ProcessResult r = convert_sfx(fuzz::path(name).c_str(), new_name);
    fuzz::Bytes after;
    if (!fuzz::read_file(name, after) || after != input) fuzz::violated("the input changed");
    if (r == 0) {
        fuzz::Bytes out;
        if (!fuzz::read_file(new_name.c_str(), out)) fuzz::violated("no output after a conversion");
        if (out.size() > input.size() ||
            std::memcmp(out.data(), input.data() + (input.size() - out.size()), out.size()) != 0)
            fuzz::violated("the output is not a tail of the input");
    } else if (r != 3 && r != -1) {
        fuzz::violated("result outside 0, 3, -1");
    }
    return 0;
}
