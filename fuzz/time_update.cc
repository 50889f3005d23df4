// The archive time update (ops::process_archive without options).  Input: byte 0: bit 0
// -r, bit 1 -d, bits 2-4 the verbosity (modulo 6), bit 5 CP932 messages,
// bit 6 the argument has no extension, bit 7 the archive is named ARC.lha
// (else ARC.LZH); then the archive.
// Invariants: the archive's bytes never change and no file appears; when
// the update fails or skips the archive its time stays too; a time it sets
// is one a DOS file system keeps (whole, even seconds).
#include <chrono>

#include "harness.h"
#include "lzh/dos_time.h"
#include "ops/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::clear();
    ops::Options options;
    options.reverse = data[0] & 1;
    options.except_lhd = data[0] & 2;
    options.verbosity = ((data[0] >> 2) & 7) % 6;
    const bool cp932 = data[0] & 32;
    const std::string file = (data[0] & 128) ? "ARC.lha" : "ARC.LZH";
    const std::string argument = (data[0] & 64) ? "ARC" : file;
    const fuzz::Bytes input(data + 1, data + size);
    fuzz::write_file(file, input);
    fuzz::set_time(file, fuzz::input_time());
    const fuzz::Snapshot before = fuzz::snapshot();

    fuzz::FixedPrompt prompt(fuzz::no_answer);
    report::Reporter report("stamper", options.verbosity, cp932, fuzz::messages());
    lzh::DosClock clock(fuzz::zone());
    const ops::Outcome outcome = ops::process_archive({fuzz::path(argument), std::nullopt},
                                                      {options, report, prompt, fuzz::zone()},
                                                      clock);

    const fuzz::Snapshot after = fuzz::snapshot();
    if (prompt.asked > 0) fuzz::violated("the time update asked a question");
    if (outcome != ops::Outcome::done) {
        if (after != before) fuzz::violated("a failed or skipped time update changed the archive");
        return 0;
    }
    fuzz::check_files(before, after, {{file, input}});
    const fuzz::Time time = after.at(file).time;
    if (time != before.at(file).time) {
        using namespace std::chrono;
        const auto since = fuzz::Time::clock::to_sys(time).time_since_epoch();
        if (since != duration_cast<seconds>(since) ||
            duration_cast<seconds>(since).count() % 2 != 0)
            fuzz::violated("the time update set a time a DOS file system does not keep");
    }
    return 0;
}
