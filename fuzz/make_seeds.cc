// Writes the seed corpora of the fuzz targets into DIR/<target>/: archives
// of all three header levels, extended headers, a Mac header, garbage
// behind the end mark, text that is not an archive, self-extracting
// wrappers, and typical command lines, stamps and word lists.  Every
// archive comes from the project's fixture builder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh_builder.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// The stamp form is picked from the level passed in: level 2 gets a plain number, the others a
// packed DOS date whose day is 20 plus the level, so level 1 is dated 21 November 1995. Fields set
// afterwards, level_override among them, do not change that choice.
Member member(int level, const std::string& name, const std::string& text) {
    Member m;
    m.level = level;
    m.name = name;
    m.data = fixture::bytes_of(text);
    m.stamp = level == 2 ? 817268712u : fixture::dos_stamp(1995, 11, 20 + level, 12, 34, 56);
    return m;
}

// The first of each pair becomes a file name under several targets, with suffixes added in main,
// so it must be unique here and valid as a file name.
std::vector<std::pair<std::string, Bytes>> archives() {
    std::vector<std::pair<std::string, Bytes>> out;
    Member a = member(0, "README.TXT", "level 0 member\r\n");
    Member b = member(1, "NOTES.TXT", "level 1 member\r\n");
    b.dir_name = "DOC\xFF";
    Member c = member(2, "MAIN.C", "int main(void) { return 0; }\n");
    c.dir_name =
        "SRC\xFF"
        "LIB\xFF";
    c.os_id = 'U';
    Member d = member(1, "dir", "");
    d.method = "-lhd-";
    d.name_in_extended = true;
    Member e = member(2, "x.y.z", "extra");
    e.extra = {{0x40, {0x20, 0x00}}, {0x54, {1, 2, 3, 4}}};
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \x5c escape. The two-byte character ends in the same byte as a backslash, and a real
    // backslash and a slash follow it, so a reader that goes byte by byte would split the name in
    // the wrong place.
    Member f = member(0,
                      "\x83\x5c"
                      "A\\B/C.TXT",
                      "sjis name");
    Member g = member(0, "NOCRC.TXT", "old header");
    g.with_data_crc = false;
    Member h = member(1, "LONG.DAT", std::string(300, 'x'));
    h.method = "-lh5-";
    h.header_crc = false;

    out.push_back({"empty", {}});
    out.push_back({"end_mark_only", {0}});
    out.push_back({"level0", Archive{{a}}.bytes()});
    out.push_back({"level1", Archive{{b}}.bytes()});
    out.push_back({"level2", Archive{{c}}.bytes()});
    out.push_back({"mixed", Archive{{a, b, c, d, e, f, g, h}}.bytes()});
    Archive garbage{{a, c}};
    garbage.garbage = Bytes(128, 0x1A);
    out.push_back({"garbage", garbage.bytes()});
    Archive mac{{b, c}};
    mac.mac_header = true;
    out.push_back({"mac", mac.bytes()});
    Archive mac_garbage{{a}};
    mac_garbage.mac_header = true;
    mac_garbage.garbage = fixture::bytes_of("filler");
    out.push_back({"mac_garbage", mac_garbage.bytes()});
    Archive no_end{{a, b}};
    no_end.end_mark = false;
    out.push_back({"no_end_mark", no_end.bytes()});
    // A sound member goes in front, so the walk has already taken one member when it meets the
    // broken one.
    Member bad = member(1, "BAD.TXT", "x");
    bad.extra = {{0x41, {}, 2}};
    out.push_back({"broken_extended", Archive{{a, bad}}.bytes()});
    // LHA for OS-9/68k: the level-2 size stated two bytes short.
    Member os9 = member(2, "OS9.TXT", "os-9 member");
    os9.os_id = 'K';
    os9.os9_size = true;
    // Another level 2 member follows, so a walk that took the short size as it stands would look
    // for that member two bytes early.
    Archive os9_garbage{{os9, c}};
    os9_garbage.garbage = fixture::bytes_of("filler");
    out.push_back({"os9", os9_garbage.bytes()});
    Archive os9_mac{{os9}};
    os9_mac.mac_header = true;
    out.push_back({"os9_mac", os9_mac.bytes()});
    // Built as level 0 and only then marked 3, so it carries the DOS form of the stamp.
    Member level3 = member(0, "L3.TXT", "x");
    level3.level_override = 3;
    out.push_back({"level3_after_two", Archive{{a, c, level3}}.bytes()});
    out.push_back({"text", fixture::bytes_of(std::string(100, 'T'))});
    return out;
}

// Each wrapper holds the same archive, two level 0 members with 64 zero bytes behind them, so the
// seeds differ only in the stub in front.
std::vector<std::pair<std::string, Bytes>> sfx_files() {
    Archive inner{{member(0, "A.TXT", "inside"), member(0, "B.TXT", "also")}};
    inner.garbage = Bytes(64, 0);
    std::vector<std::pair<std::string, Bytes>> out;
    fixture::Sfx exe;
    out.push_back({"exe", exe.bytes(inner)});
    fixture::Sfx x68k;
    x68k.magic = "HU";
    x68k.id = "LHA's SFX";
    out.push_back({"x", x68k.bytes(inner)});
    fixture::Sfx com;
    com.magic = "\xEB";
    com.id = "LHarc's SFX";
    com.stub_size = 300;
    out.push_back({"com", com.bytes(inner)});
    fixture::Sfx unknown;
    unknown.id = "";
    out.push_back({"no_id", unknown.bytes(inner)});
    return out;
}

// Set once in main before the first call of seed, which builds each path from it.
std::filesystem::path root;

// The lead becomes byte 0 of the file, the byte from which a target takes its switches. The braces
// in Bytes{lead} make one byte of that value; parentheses would make that many zero bytes. A
// failure to create the directory throws, and nothing here catches it.
void seed(const std::string& target, const std::string& name, uint8_t lead, const Bytes& body) {
    Bytes bytes{lead};
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::filesystem::create_directories(root / target);
    fixture::write_file((root / target / name).string(), bytes);
}

// Takes lead by value and grows its own copy, so main can pass the same names to four calls.
Bytes prefixed(Bytes lead, const Bytes& body) {
    lead.insert(lead.end(), body.begin(), body.end());
    return lead;
}

void seed_text(const std::string& target, const std::string& name, uint8_t lead,
               const std::string& text) {
    seed(target, name, lead, fixture::bytes_of(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    const auto lzh = archives();
    for (const auto& [name, bytes] : lzh) {
        // Time update: -r, -d, the verbosity, the names.
        seed("time_update", name, 0x04, bytes);
        seed("time_update", name + "_r_d_v4", 0x13, bytes);
        seed("time_update", name + "_bare_lha", 0xC4, bytes);
        // Mac: options, then whether a MacBinary header is put in front.
        seed("mac", name, 0x01, prefixed({0x00}, bytes));
        seed("mac", name + "_prefixed", 0x01, prefixed({0x01}, bytes));
        seed("mac", name + "_prefixed_pm_existing", 0x59, prefixed({0x01}, bytes));
        seed("mac", name + "_prefixed_existing_yes", 0xC1, prefixed({0x03}, bytes));
        // Edit pass: option byte, levels byte (-c 7, -C 7), setup byte
        // (verbosity 2, existing files, answer, names).
        const struct {
            const char* mode;
            uint8_t options;
            // The low three bits hold verbosity 2 in every row. 0x0A adds bit 3 for the existing
            // files, and 0x1A adds bit 4 to that for the yes.
            uint8_t setup;
        } modes[] = {{"t", 0x01, 0x02},
                     {"names", 0x06, 0x02},
                     {"S", 0x08, 0x02},
                     {"Se", 0x18, 0x02},
                     {"Smp", 0x68, 0x02},
                     {"tcCS", 0x0F, 0x02},
                     {"Smp_existing", 0x68, 0x0A},
                     {"Smp_existing_yes", 0x68, 0x1A},
                     {"Smpf_existing", 0xE8, 0x0A},
                     {"t_bare_lha", 0x01, 0xE2}};
        // Ten files per archive, such as level0_Smp, each laid out as the option byte, 0x77 for
        // both levels, the setup byte and then the archive.
        for (const auto& mode : modes)
            seed("edit_pass", name + "_" + mode.mode, mode.options,
                 prefixed({0x77, mode.setup}, bytes));
        // Rename: flags (verbosity 2, -f, an existing backup, the answer),
        // old name, new name.
        const Bytes names{10,  'R', 'E', 'A', 'D', 'M', 'E', '.', 'T', 'X',
                          'T', 7,   'N', 'E', 'W', '.', 'T', 'X', 'T'};
        // Each name follows its own length, 10 for README.TXT and 7 for NEW.TXT; a wrong count
        // would shift the new name and the archive behind it. Only archives holding the level 0
        // README.TXT have a member to rename, and the rest exercise the case without a match.
        seed("rename", name, 0x02, prefixed(names, bytes));
        seed("rename", name + "_existing", 0x12, prefixed(names, bytes));
        seed("rename", name + "_existing_yes", 0x32, prefixed(names, bytes));
        // 0x9A is 0x80 (argument without extension) + 0x10 (backup exists) + 0x08 (-f) + verbosity
        // 2. The yes bit stays clear because -f replaces the backup without asking.
        seed("rename", name + "_existing_f_bare", 0x9A, prefixed(names, bytes));
        // 0x1D selects extension 5, so the input is IN.LZH, the very name the output would have,
        // with -i and -f set and verbosity 0.
        seed("sfx", name + "_lzh_f_i", 0x1D, prefixed({0x00}, bytes));
    }
    for (const auto& [name, bytes] : sfx_files()) {
        // Self-extracting conversion: extension, -i, -f, verbosity; then
        // the existing output, the answer, the names.
        seed("sfx", name + "_exe", 0x20, prefixed({0x00}, bytes));
        // The low three bits index the target's table of names and the top three give the
        // verbosity: 0x22 is IN.X at verbosity 1. Every wrapper is written under every extension,
        // so many seeds pair a stub with an extension that is not its own.
        seed("sfx", name + "_x", 0x22, prefixed({0x00}, bytes));
        seed("sfx", name + "_com", 0x21, prefixed({0x00}, bytes));
        seed("sfx", name + "_r_i", 0x2B, prefixed({0x00}, bytes));
        seed("sfx", name + "_bin_f", 0x34, prefixed({0x00}, bytes));
        seed("sfx", name + "_exe_existing", 0x20, prefixed({0x01}, bytes));
        // The second byte, 0x03, is the existing output (1) plus the yes (2); the seed before it
        // has only the 1, so its question meets the end of input.
        seed("sfx", name + "_exe_existing_yes", 0x20, prefixed({0x03}, bytes));
        seed("sfx", name + "_lower_exe_bare", 0x26, prefixed({0x08}, bytes));
        seed("edit_pass", "sfx_" + name, 0x08, prefixed({0x00, 0x02}, bytes));
        seed("time_update", "sfx_" + name, 0x04, bytes);
    }
    // A string object is needed for the separator: a "\0" literal added to a string ends at its
    // first zero and would add nothing.
    const std::string z(1, '\0');
    seed_text("wildcard", "star", 0, "*.LZH" + z + "arc.lzh");
    seed_text("wildcard", "braces_set", 0, "{a,b{c,d}}[A-C]?" + z + "BDA");
    // Lead 1 selects the Shift-JIS rules, under which \x83\x5c is one character although its
    // second byte equals a backslash.
    seed_text("wildcard", "negated_escape", 1, "[%A]*%*" + z + "B\x83\x5c*");
    // The name's second character, U+3045, lies inside the bracket range U+3044 to U+3046, so the
    // range has to be compared by whole characters rather than bytes.
    seed_text("wildcard", "utf8", 0,
              "\xE3\x81\x82*[\xE3\x81\x84-\xE3\x81\x86]" + z + "\xE3\x81\x82\xE3\x81\x85");
    seed_text("wildcard", "tilde", 0, "~/x/*" + z + "y");
    seed_text("options", "touch_stamp", 0, "-t9511251234.57" + z + "ARC");
    seed_text("options", "levels", 0, "-vvv" + z + "-c3" + z + "-C" + z + "7" + z + "x");
    // The operand stands between the two halves of the rename pair, so the parser must go on
    // reading options after it.
    seed_text("options", "rename", 0, "-a" + z + "A.TXT" + z + "x.lzh" + z + "--newfile=B.TXT");
    seed_text("options", "long", 0, "--touch=0101000080" + z + "--quiet" + z + "--rec" + z + "x");
    // The -x behind the bare -- is an operand although it looks like an option.
    seed_text("options", "grouped", 0, "-Sempf" + z + "--" + z + "-x");
    seed_text("options", "help", 0, "-h");
    // From here the lead matters: 2 turns on the trimmer preset, 4 the unshell preset, and 1 makes
    // the text a single stamp instead of an argument vector.
    seed_text("options", "trimmer", 2, "-ep" + z + "ARC");
    seed_text("options", "unshell", 4, "-if" + z + "IN.EXE" + z + "-v");
    seed_text("options", "stamp", 1, "9511251234.57");
    seed_text("options", "stamp_century", 1, "199511251234");
    seed_text("options", "stamp_short", 1, "11251234");
    seed_text("words", "env", 0, "-a \"my file.lzh\" 'it\\'s' \"\" x\\\"y");
    // The target expects -v, a.lzh, @b, c and @@d unchanged: words that come out of an indirect
    // file are not expanded again, even when they begin with @.
    seed_text("words", "file", 1, "-v  a.lzh\r\n@b\tc\n@@d ");
    // 3 is bit 0 (indirect file) plus bit 1 (configuration file), so the words -S and -v are
    // expected behind the @x of the command line, not in front of it.
    seed_text("words", "config", 3, "-S\n-v\n");
    // 5 is bit 0 plus bit 2: WORDS itself can be read, but the missing file named after it has to
    // end the run with status 2.
    seed_text("words", "missing", 5, "a b");
    return 0;
}
