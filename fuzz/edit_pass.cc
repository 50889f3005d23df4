// The member header edit pass with its options taken from the input.
// Input: byte 0 options (1 -t, 2 -c, 4 -C, 8 -S, 16 -e, 32 -m, 64 -p),
// byte 1 levels (low nibble -c, high nibble -C), byte 2 verbosity, then
// the archive.
// Invariants:
// - without -S (or with -S -e): the file keeps its length and every byte
//   outside the member headers;
// - with -S: the archive (or, after a Mac conversion, the kept .MAC file,
//   whose tail from offset 128 the archive then is) is the input cut at
//   some length, unchanged outside the headers; a -p garbage file holds
//   exactly the bytes that were cut; a -m backup has the input's length.
#include <cstring>

#include "edit/edit_pass.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::reset();
    const uint8_t o = data[0];
    Settings.touch = o & 1;
    Settings.chcase = (o >> 1) & 1;
    Settings.convert = (o >> 2) & 1;
    Settings.strip = (o >> 3) & 1;
    Settings.exam = (o >> 4) & 1;
    Settings.mkbak = (o >> 5) & 1;
    Settings.put_trash = (o >> 6) & 1;
    if (!(Settings.touch || Settings.chcase || Settings.convert || Settings.strip)) Settings.touch = 1;
    Settings.chcase_level = data[1] & 15;
    Settings.convert_level = (data[1] >> 4) & 7;
    Settings.verbosity = int16_t(data[2] % 6);
    const fuzz::Bytes input(data + 3, data + size);
    fuzz::write_file("ARC.LZH", input);

    ProcessResult r = edit_member_headers(fuzz::path("ARC.LZH").c_str());
    if (r != 0 && r != 3 && r != -1) fuzz::violated("result outside 0, 3, -1");

    const std::vector<fuzz::Span> spans = fuzz::header_spans(input);
    fuzz::Bytes archive, kept;
    if (!fuzz::read_file("ARC.LZH", archive)) fuzz::violated("the archive is gone");
    const bool converted = fuzz::read_file("ARC.MAC", kept);
    if (!Settings.strip || Settings.exam) {
        if (converted) fuzz::violated("a .MAC file without -S");
        if (archive.size() != input.size()) fuzz::violated("the edit pass changed the file length");
        if (!fuzz::same_outside(input, archive, input.size(), spans))
            fuzz::violated("the edit pass wrote outside the member headers");
        return 0;
    }
    fuzz::Bytes whole = archive;
    if (converted) {
        if (kept.size() < 128 || archive.size() != kept.size() - 128 ||
            std::memcmp(archive.data(), kept.data() + 128, archive.size()) != 0)
            fuzz::violated("the archive is not the .MAC file without its first 128 bytes");
        whole = kept;
    }
    if (whole.size() > input.size()) fuzz::violated("-S made the archive longer");
    if (!fuzz::same_outside(input, whole, whole.size(), spans))
        fuzz::violated("-S changed bytes outside the member headers");
    if (whole.size() < input.size()) {
        fuzz::Bytes trash, backup;
        if (Settings.put_trash) {
            if (!fuzz::read_file("ARC.000", trash)) fuzz::violated("-p cut garbage without a garbage file");
            if (trash != fuzz::Bytes(input.begin() + long(whole.size()), input.end()))
                fuzz::violated("the garbage file does not hold the bytes that were cut");
        }
        if (Settings.mkbak) {
            if (!fuzz::read_file("ARC.BAK", backup)) fuzz::violated("-m cut garbage without a backup");
            if (backup.size() != input.size() ||
                !fuzz::same_outside(input, backup, input.size(), spans))
                fuzz::violated("the -m backup is not the archive before the cut");
        }
    }
    return 0;
}
