// The self-extracting conversion (ops::convert_sfx).  Input: byte 0: bits
// 0-2 the extension (.EXE .COM .X .R .BIN .LZH .exe .EXE), bit 3 -i, bit 4
// -f, bits 5-7 the verbosity (modulo 6); byte 1: bit 0 the output (IN.LZH,
// in.LZH for in.exe) exists before the run, bit 1 the overwrite question is
// answered yes (else the input ends), bit 2 CP932 messages, bit 3 the
// argument has no extension; then the file.
// Invariants: the input never changes (bytes and time); a done conversion
// makes the output, a tail of the input that begins with a member header,
// and no other file; a failed or skipped one changes no file and leaves
// none behind; a file that existed is replaced only under -f or after a
// yes, and the question is asked only without -f.
#include <cstring>
#include <string>

#include "harness.h"
#include "ops/operations/sfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const names[] = {"IN.EXE", "IN.COM", "IN.X",   "IN.R",
                                        "IN.BIN", "IN.LZH", "in.exe", "IN.EXE"};
    const std::string name = names[data[0] & 7];
    ops::Options options;
    options.ignore = data[0] & 8;
    options.force = data[0] & 16;
    options.verbosity = (data[0] >> 5) % 6;
    const bool existing_output = data[1] & 1;
    fuzz::FixedPrompt prompt((data[1] & 2) ? 'y' : fuzz::no_answer);
    const bool cp932 = data[1] & 4;
    const std::string stem = name.substr(0, name.find('.'));
    const std::string argument = (data[1] & 8) ? stem : name;
    const std::string output = stem + ".LZH";

    fuzz::clear();
    const fuzz::Bytes input(data + 2, data + size);
    fuzz::write_file(name, input);
    fuzz::set_time(name, fuzz::input_time());
    if (existing_output && output != name) {
        static const uint8_t old[] = "an archive made before the run\n";
        fuzz::write_file(output, old, sizeof old - 1);
        fuzz::set_time(output, fuzz::input_time());
    }
    const fuzz::Snapshot before = fuzz::snapshot();
    fuzz::Snapshot existing = before;
    existing.erase(name);

    report::Reporter report("stamper", options.verbosity, cp932, fuzz::messages());
    std::string new_name;
    const ops::Outcome outcome = ops::convert_sfx(fuzz::path(argument), new_name,
                                                  {options, report, prompt, fuzz::zone()});

    const fuzz::Snapshot after = fuzz::snapshot();
    const auto still = after.find(name);
    if (still == after.end() || !(still->second == before.at(name)))
        fuzz::violated("the input changed");
    fuzz::check_replacements(existing, after, options.force, prompt);
    if (outcome != ops::Outcome::done) {
        if (after != before) fuzz::violated("a failed or skipped conversion changed a file");
        return 0;
    }
    if (new_name != fuzz::path(output)) fuzz::violated("the plain archive is not NAME.LZH");
    fuzz::check_files(before, after, {{output, std::nullopt}});
    const fuzz::Bytes& out = after.at(output).bytes;
    if (out.size() > input.size() ||
        std::memcmp(out.data(), input.data() + (input.size() - out.size()), out.size()) != 0)
        fuzz::violated("the plain archive is not a tail of the input");
    if (out.size() < 5 || std::memcmp(out.data() + 2, "-lh", 3) != 0)
        fuzz::violated("the plain archive does not begin with a member header");
    return 0;
}
