// The member rename.  Input: byte 0 verbosity, byte 1 length of the old
// name, the old name, one byte length of the new name, the new name, then
// the archive.  Invariants: a rewritten archive leaves ARC.BAK byte-
// identical to the input; a refusal (3) leaves the input alone under its
// name; a failure leaves it whole under its name or the backup name.
#include <algorithm>
#include <cstring>

#include "harness.h"
#include "lzh/header.h"
#include "rewrite/rename.h"

namespace {
bool take_name(const uint8_t*& data, size_t& size, char* out) {
    if (size < 1) return false;
    size_t n = std::min<size_t>(data[0] % 64, size - 1);
    std::memcpy(out, data + 1, n);
    out[n] = '\0';
    data += n + 1;
    size -= n + 1;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset();
    Settings.verbosity = int16_t(data[0] % 6);
    ++data;
    --size;
    if (!take_name(data, size, Settings.old_name) || !take_name(data, size, Settings.new_name)) return 0;
    Settings.rename_mask = 5;
    const fuzz::Bytes input(data, data + size);
    fuzz::write_file("ARC.LZH", input);
    ProcessResult r = rename_member(fuzz::path("ARC.LZH").c_str());
    fuzz::Bytes archive, backup;
    bool have_archive = fuzz::read_file("ARC.LZH", archive);
    bool have_backup = fuzz::read_file("ARC.BAK", backup);
    if (r == 0) {
        if (!have_backup || backup != input) fuzz::violated("the backup differs from the input");
        if (!have_archive) fuzz::violated("no archive after a rename");
    } else if (r == 3) {
        if (!have_archive || archive != input) fuzz::violated("an ignored archive changed");
    } else if (r == -1) {
        if (!(have_archive && archive == input) && !(have_backup && backup == input))
            fuzz::violated("a failed rename lost the archive");
    } else {
        fuzz::violated("result outside 0, 3, -1");
    }
    return 0;
}
