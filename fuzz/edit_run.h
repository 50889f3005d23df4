// One run of the member header edit pass on a file made from the input,
// with every invariant of the pass checked; shared by fuzz_edit_pass and
// fuzz_mac.
#pragma once

#include <string>

#include "harness.h"
#include "ops/options.h"

namespace fuzz {

struct EditRun {
    ops::Options options;
    bool cp932 = false;
    /// The archive's file name, and the argument that names it (the same,
    /// or the name without its extension).
    std::string file = "ARC.LZH";
    std::string argument = "ARC.LZH";
    /// ARC.BAK, ARC.MAC and ARC.000 exist before the run.
    bool existing_files = false;
    /// The answer to the overwrite question.
    int answer = no_answer;
};

/// The invariants (besides the sanitizers):
/// - under -e, and whenever the pass fails or skips the archive: every file
///   keeps its bytes and time, and no file appears;
/// - done without -S: the archive keeps its length and every byte outside
///   its member headers;
/// - done with -S: the archive is the input cut right behind its end mark
///   (when bytes follow it) and unchanged outside the headers; a Mac archive
///   (first header at 128) that ends there becomes the input from 128 to that
///   end, its headers moved by 128, and ARC.MAC the whole input; a cut puts
///   the bytes behind the end mark into the first free ARC.NNN under -p and
///   the whole input into ARC.BAK under -m; no other file is made or changed;
/// - the edited archive has the input's member headers, at their places
///   (less 128 after a Mac conversion), and ends as the input did;
/// - a file that existed is replaced only under -f or after a yes, and the
///   question is asked only without -f.
void run_edit_pass(const EditRun& run, const Bytes& input);

}  // namespace fuzz
