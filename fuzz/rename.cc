// The member rename (ops::process_archive under -a -b).  Input: byte 0: bits 0-2 the
// verbosity (modulo 6), bit 3 -f, bit 4 ARC.BAK exists before the run,
// bit 5 the overwrite question is answered yes (else the input ends), bit 6
// CP932 messages, bit 7 the argument has no extension; byte 1 the length of
// the old name (modulo 64), the old name, one byte length of the new name
// (modulo 64), the new name, then the archive.  A name ends at its first
// zero byte, as a command-line word does.
// Invariants: a done rename leaves ARC.BAK byte-identical to the input and
// a new archive that holds as many member headers, closed by one end mark,
// and no other file; a failed or skipped rename leaves every file with its
// bytes and time and makes none (no backup, no temporary file); a file that
// existed is replaced only under -f or after a yes, and the question is
// asked only without -f.
#include <algorithm>
#include <cstring>

#include "harness.h"
#include "lzh/dos_time.h"
#include "ops/session.h"

namespace {

bool take_name(const uint8_t*& data, size_t& size, std::string& out) {
    if (size < 1) return false;
    const size_t n = std::min<size_t>(data[0] % 64, size - 1);
    out.assign(reinterpret_cast<const char*>(data + 1), n);
    out.resize(std::strlen(out.c_str()));
    data += n + 1;
    size -= n + 1;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    ops::Options options;
    options.verbosity = (flags & 7) % 6;
    options.force = flags & 8;
    const bool existing_backup = flags & 16;
    fuzz::FixedPrompt prompt((flags & 32) ? 'y' : fuzz::no_answer);
    const bool cp932 = flags & 64;
    const std::string argument = (flags & 128) ? "ARC" : "ARC.LZH";
    ops::RenamePair pair;
    if (!take_name(data, size, pair.old_name) || !take_name(data, size, pair.new_name)) return 0;
    options.rename = pair;

    fuzz::clear();
    const fuzz::Bytes input(data, data + size);
    fuzz::write_file("ARC.LZH", input);
    fuzz::set_time("ARC.LZH", fuzz::input_time());
    if (existing_backup) {
        static const uint8_t old[] = "a backup made before the run\n";
        fuzz::write_file("ARC.BAK", old, sizeof old - 1);
        fuzz::set_time("ARC.BAK", fuzz::input_time());
    }
    const fuzz::Snapshot before = fuzz::snapshot();
    fuzz::Snapshot existing = before;
    existing.erase("ARC.LZH");

    report::Reporter report("stamper", options.verbosity, cp932, fuzz::messages());
    lzh::DosClock clock(fuzz::zone());
    const ops::Outcome outcome = ops::process_archive({fuzz::path(argument), std::nullopt},
                                                      {options, report, prompt, fuzz::zone()},
                                                      clock);

    const fuzz::Snapshot after = fuzz::snapshot();
    fuzz::check_replacements(existing, after, options.force, prompt);
    if (outcome != ops::Outcome::done) {
        if (after != before) fuzz::violated("a failed or skipped rename changed a file");
        return 0;
    }
    fuzz::check_files(before, after, {{"ARC.LZH", std::nullopt}, {"ARC.BAK", input}});
    const fuzz::Bytes& archive = after.at("ARC.LZH").bytes;
    // (Without members it is the end mark alone, which the walk, as the
    // program's, reads as a chain that ends at once.)
    const fuzz::Walk walk = fuzz::walk_headers(archive);
    const size_t members = fuzz::walk_headers(input).spans.size();
    const bool closed = members == 0 ? archive == fuzz::Bytes{0}
                                     : walk.end == fuzz::Walk::End::end_mark &&
                                           walk.end_at + 1 == archive.size();
    if (!closed || walk.spans.size() != members)
        fuzz::violated("the renamed archive is not its members closed by one end mark");
    return 0;
}
