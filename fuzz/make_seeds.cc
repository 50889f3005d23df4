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

Member member(int level, const std::string& name, const std::string& text) {
    Member m;
    m.level = level;
    m.name = name;
    m.data = fixture::bytes_of(text);
    m.stamp = level == 2 ? 817268712u : fixture::dos_stamp(1995, 11, 20 + level, 12, 34, 56);
    return m;
}

std::vector<std::pair<std::string, Bytes>> archives() {
    std::vector<std::pair<std::string, Bytes>> out;
    Member a = member(0, "README.TXT", "level 0 member\r\n");
    Member b = member(1, "NOTES.TXT", "level 1 member\r\n");
    b.dir_name = "DOC\xFF";
    Member c = member(2, "MAIN.C", "int main(void) { return 0; }\n");
    c.dir_name = "SRC\xFF" "LIB\xFF";
    c.os_id = 'U';
    Member d = member(1, "dir", "");
    d.method = "-lhd-";
    d.name_in_extended = true;
    Member e = member(2, "x.y.z", "extra");
    e.extra = {{0x40, {0x20, 0x00}}, {0x54, {1, 2, 3, 4}}};
    Member f = member(0, "\x83\x5c" "A\\B/C.TXT", "sjis name");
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
    Member bad = member(1, "BAD.TXT", "x");
    bad.extra = {{0x41, {}, 2}};
    out.push_back({"broken_extended", Archive{{a, bad}}.bytes()});
    Member level3 = member(0, "L3.TXT", "x");
    level3.level_override = 3;
    out.push_back({"level3_after_two", Archive{{a, c, level3}}.bytes()});
    out.push_back({"text", fixture::bytes_of(std::string(100, 'T'))});
    return out;
}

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

std::filesystem::path root;

void seed(const std::string& target, const std::string& name, uint8_t lead, const Bytes& body) {
    Bytes bytes{lead};
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::filesystem::create_directories(root / target);
    fixture::write_file((root / target / name).string(), bytes);
}

void seed_text(const std::string& target, const std::string& name, uint8_t lead, const std::string& text) {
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
        seed("time_update", name, 0x04, bytes);
        seed("time_update", name + "_r_d_v4", 0x13, bytes);
        seed("mac", name, 0x01, bytes);
        // Edit pass: option byte, levels byte (-c 7, -C 7), verbosity.
        const std::pair<const char*, uint8_t> modes[] = {
            {"t", 0x01}, {"names", 0x06}, {"S", 0x08}, {"Se", 0x18}, {"Smp", 0x68}, {"tcCS", 0x0F}};
        for (const auto& [mode, bits] : modes) {
            Bytes body{0x77, 2};
            body.insert(body.end(), bytes.begin(), bytes.end());
            seed("edit_pass", name + "_" + mode, bits, body);
        }
        // Rename: verbosity, old name, new name.
        Bytes body{10};
        body.insert(body.end(), {'R', 'E', 'A', 'D', 'M', 'E', '.', 'T', 'X', 'T', 7, 'N', 'E', 'W', '.', 'T', 'X', 'T'});
        body.insert(body.end(), bytes.begin(), bytes.end());
        seed("rename", name, 0x02, body);
        seed("sfx", name + "_lzh_f_i", 0x1D, bytes);
    }
    for (const auto& [name, bytes] : sfx_files()) {
        seed("sfx", name + "_exe", 0x20, bytes);
        seed("sfx", name + "_x", 0x22, bytes);
        seed("sfx", name + "_com", 0x21, bytes);
        seed("sfx", name + "_r_i", 0x2B, bytes);
        seed("sfx", name + "_bin_f", 0x34, bytes);
        seed("edit_pass", "sfx_" + name, 0x08, Bytes{0, 2});
        seed("time_update", "sfx_" + name, 0x04, bytes);
    }
    const std::string z(1, '\0');
    seed_text("wildcard", "star", 0, "*.LZH" + z + "arc.lzh");
    seed_text("wildcard", "braces_set", 0, "{a,b{c,d}}[A-C]?" + z + "BDA");
    seed_text("wildcard", "negated_escape", 1, "[%A]*%*" + z + "B\x83\x5c*");
    seed_text("wildcard", "utf8", 0, "\xE3\x81\x82*[\xE3\x81\x84-\xE3\x81\x86]" + z + "\xE3\x81\x82\xE3\x81\x85");
    seed_text("wildcard", "tilde", 0, "~/x/*" + z + "y");
    seed_text("options", "touch_stamp", 0, "-t9511251234.57" + z + "ARC");
    seed_text("options", "levels", 0, "-vvv" + z + "-c3" + z + "-C" + z + "7" + z + "x");
    seed_text("options", "rename", 0, "-a" + z + "A.TXT" + z + "x.lzh" + z + "--newfile=B.TXT");
    seed_text("options", "long", 0, "--touch=0101000080" + z + "--quiet" + z + "--rec" + z + "x");
    seed_text("options", "grouped", 0, "-Sempf" + z + "--" + z + "-x");
    seed_text("options", "help", 0, "-h");
    seed_text("options", "stamp", 1, "9511251234.57");
    seed_text("options", "stamp_century", 1, "199511251234");
    seed_text("options", "stamp_short", 1, "11251234");
    seed_text("words", "env", 0, "-a \"my file.lzh\" 'it\\'s' \"\" x\\\"y");
    seed_text("words", "file", 1, "-v  a.lzh\r\n@b\tc\n@@d ");
    return 0;
}
