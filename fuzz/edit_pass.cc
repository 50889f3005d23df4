// The member header edit pass (ops::process_archive under -n) with its options
// taken from the input.
// Input: byte 0 options (1 -t, 2 -c, 4 -C, 8 -S, 16 -e, 32 -m, 64 -p,
// 128 -f); byte 1 levels (low nibble -c, bits 4-6 -C) and bit 7 CP932
// messages; byte 2: bits 0-2 the verbosity (modulo 6), bit 3 ARC.BAK,
// ARC.MAC and ARC.000 exist before the run, bit 4 the overwrite question is
// answered yes (else the input ends), bit 5 the argument has no extension,
// bits 6-7 the archive's extension (.LZH .lzh .LHA .lha); then the archive.
// Without any of -t -c -C -S the pass runs with -t.
// The invariants are those of run_edit_pass (edit_run.h).
#include "edit_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::EditRun run;
    ops::Options& o = run.options;
    const uint8_t flags = data[0], levels = data[1], setup = data[2];
    o.touch = flags & 1;
    if (flags & 2) o.chcase = levels & 15;
    if (flags & 4) o.convert = (levels >> 4) & 7;
    o.strip = flags & 8;
    o.exam = flags & 16;
    o.mkbak = flags & 32;
    o.put_trash = flags & 64;
    o.force = flags & 128;
    if (!o.edits_headers()) o.touch = true;
    run.cp932 = levels & 128;
    o.verbosity = (setup & 7) % 6;
    run.existing_files = setup & 8;
    run.answer = (setup & 16) ? 'y' : fuzz::no_answer;
    static const char* const extensions[] = {".LZH", ".lzh", ".LHA", ".lha"};
    run.file = std::string("ARC") + extensions[setup >> 6];
    run.argument = (setup & 32) ? "ARC" : run.file;
    fuzz::run_edit_pass(run, fuzz::Bytes(data + 3, data + size));
    return 0;
}
