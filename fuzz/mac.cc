// The Mac LZH conversion: the edit pass under -S (ops::process_archive under -n)
// on a file that is mostly a Mac archive.
// Input: byte 0: bits 0-2 the verbosity (modulo 6), bit 3 -p, bit 4 -m,
// bit 5 -f, bit 6 ARC.BAK, ARC.MAC and ARC.000 exist before the run, bit 7
// the overwrite question is answered yes (else the input ends); byte 1:
// bit 0 a 128-byte MacBinary header is put in front of the rest, bit 1 -t,
// bit 2 -e, bit 3 CP932 messages; then the file.
// The invariants are those of run_edit_pass (edit_run.h): on a conversion
// ARC.MAC is the input, the archive the input from 128 to its end mark
// (but inside the headers), the bytes behind it in the -p file; a failed
// or skipped conversion changes no file and leaves none behind.
#include <cstring>

#include "edit_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::EditRun run;
    ops::Options& o = run.options;
    const uint8_t flags = data[0], more = data[1];
    o.strip = true;
    o.verbosity = (flags & 7) % 6;
    o.put_trash = flags & 8;
    o.mkbak = flags & 16;
    o.force = flags & 32;
    run.existing_files = flags & 64;
    run.answer = (flags & 128) ? 'y' : fuzz::no_answer;
    o.touch = more & 2;
    o.exam = more & 4;
    run.cp932 = more & 8;
    fuzz::Bytes input;
    if (more & 1) {
        // A MacBinary header: version 0, the name, zeros.
        input.assign(128, 0);
        static const char name[] = "ARCHIVE.LZH";
        input[1] = uint8_t(sizeof name - 1);
        std::memcpy(&input[2], name, sizeof name - 1);
    }
    input.insert(input.end(), data + 2, data + size);
    fuzz::run_edit_pass(run, input);
    return 0;
}
