/*
 * Runs one edit pass on a prepared scratch directory and compares a snapshot taken before it with
 * one taken after. The overwrite rules are checked first, whatever the outcome; then a run that
 * was not done, or ran under -e, must have left both snapshots equal. For a finished edit the
 * expected length, files and headers are derived from walk_headers on the input, not from anything
 * the program reports. A broken rule ends the process in violated, so each later check can build
 * on the earlier ones.
 */
#include "edit_run.h"

#include "lzh/dos_time.h"
#include "ops/session.h"

namespace fuzz {

namespace {

Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

/// The edited archive walks as the input did: the same headers (less
/// shift), the same end.
void check_walk(const Walk& input, const Bytes& archive, size_t shift) {
    const Walk walk = walk_headers(archive);
    bool same = walk.spans.size() == input.spans.size() && walk.end == input.end &&
                walk.end_at + shift == input.end_at && walk.mac == (input.mac && shift == 0);
    // The loop runs only while same holds, so differing span counts never lead to an index past
    // the end of input.spans.
    for (size_t i = 0; same && i < walk.spans.size(); ++i)
        same = walk.spans[i].offset + shift == input.spans[i].offset &&
               walk.spans[i].length == input.spans[i].length;
    if (!same) violated("the edited archive does not walk as the input did");
}

}  // namespace

void run_edit_pass(const EditRun& run, const Bytes& input) {
    // The pass alone: the archive keeps its time (-n).
    ops::Options options = run.options;
    options.no_chtime = true;
    clear();
    write_file(run.file, input);
    set_time(run.file, input_time());
    if (run.existing_files) {
        for (const char* name : {"ARC.BAK", "ARC.MAC", "ARC.000"}) {
            write_file(name, text("a file made before the run\n"));
            set_time(name, input_time());
        }
    }
    const Snapshot before = snapshot();
    // The archive is left out because rewriting it is the pass's job and needs no overwrite
    // question.
    Snapshot existing = before;
    existing.erase(run.file);

    FixedPrompt prompt(run.answer);
    report::Reporter report("stamper", options.verbosity, run.cp932, messages());
    const ops::Context context{options, report, prompt, fuzz::zone()};
    lzh::DosClock clock(fuzz::zone());
    const ops::Outcome outcome = ops::process_archive({path(run.argument), std::nullopt}, context,
                                                      clock);

    const Snapshot after = snapshot();
    check_replacements(existing, after, options.force, prompt);
    if (options.exam || outcome != ops::Outcome::done) {
        if (after != before)
            violated(options.exam ? "the edit pass under -e changed a file"
                                  : "a failed or skipped edit pass changed a file");
        return;
    }
    const auto found = after.find(run.file);
    if (found == after.end()) violated("the archive is gone");
    const Bytes& archive = found->second.bytes;
    const Walk walk = walk_headers(input);
    if (walk.end == Walk::End::stopped) violated("the edit pass took a file the walk stops in");

    // No bytes are given for the archive, since its headers may change; same_outside compares the
    // rest.
    Made made{{run.file, std::nullopt}};
    if (!options.strip) {
        if (archive.size() != input.size()) violated("the edit pass changed the file's length");
        if (!same_outside(input, archive, 0, input.size(), walk.spans))
            violated("the edit pass wrote outside the member headers");
        check_files(before, after, made);
        check_walk(walk, archive, 0);
        return;
    }

    // What -S does depends on how the member chain ends.
    const bool at_end = walk.end == Walk::End::end_mark || walk.end_at == input.size();
    const bool mac = at_end && walk.mac;
    // The end mark is one byte: at offset 500 it leaves nothing to cut in a 501-byte file, but 99
    // bytes in a 600-byte one.
    const bool cut = at_end && walk.end == Walk::End::end_mark && walk.end_at + 1 < input.size();
    const size_t end = !at_end                           ? input.size()
                       : walk.end == Walk::End::end_mark ? walk.end_at + 1
                                                         : input.size();
    const size_t shift = mac ? 128 : 0;
    // A Mac file with its end mark at 1127 has end 1128 and must become 1000 bytes long.
    if (archive.size() != end - shift)
        violated(mac ? "the archive is not the Mac file from 128 to its end mark"
                     : "-S did not cut the archive right behind its end mark");
    if (!same_outside(input, archive, shift, archive.size(), walk.spans))
        violated("-S changed bytes outside the member headers");
    if (mac) made["ARC.MAC"] = input;
    if (cut && options.mkbak) made["ARC.BAK"] = input;
    // With ARC.000 already there, the first free name is ARC.001.
    if (cut && options.put_trash)
        made[run.existing_files ? "ARC.001" : "ARC.000"] = Bytes(input.begin() + long(end),
                                                                 input.end());
    check_files(before, after, made);
    check_walk(walk, archive, shift);
}

}  // namespace fuzz
