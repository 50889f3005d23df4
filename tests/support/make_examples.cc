// Writes the sample archives of examples/ into the directory given as the
// first argument: sample.lzh (members of levels 0, 1 and 2), garbage.lzh
// (XMODEM filler behind the end mark), mac.lzh (a Mac header in front),
// sfx.exe (a self-extracting wrapper around a level 0 archive) and
// names.lzh (level 2 members whose names do not suit MS-DOS: a blank and a
// '+' in one name, extra periods in another, a directory stored from the
// root, and mixed case).
#include <cstdio>
#include <string>

#include "lzh_builder.h"
#include "run.h"

namespace {

fixture::Member text_member(int level, const std::string& name, const std::string& text) {
    fixture::Member m;
    m.level = level;
    m.name = name;
    m.data = fixture::bytes_of(text);
    return m;
}

fixture::Archive sample() {
    fixture::Archive a;
    fixture::Member readme =
        text_member(0, "README.TXT", "A sample archive: members of header levels 0, 1 and 2.\r\n");
    readme.stamp = fixture::dos_stamp(1995, 3, 14, 10, 20, 30);
    fixture::Member notes = text_member(1, "NOTES.TXT",
                                        "Level 1 member, stored without compression.\r\n");
    notes.stamp = fixture::dos_stamp(1995, 8, 1, 18, 45, 0);
    notes.header_crc = false;
    notes.dir_name = "DOC\xFF";
    fixture::Member source = text_member(2, "MAIN.C", "int main(void) { return 0; }\n");
    source.stamp = static_cast<uint32_t>(e2e::jst(1995, 11, 23, 9, 5, 12));
    source.dir_name = "SRC\xFF";
    source.os_id = 'U';
    a.members = {readme, notes, source};
    return a;
}

fixture::Member level2(const std::string& dir, const std::string& name, const std::string& text,
                       int64_t stamp) {
    fixture::Member m;
    m.level = 2;
    m.name = name;
    m.dir_name = dir;
    m.data = fixture::bytes_of(text);
    m.stamp = static_cast<uint32_t>(stamp);
    m.os_id = 'U';
    return m;
}

fixture::Archive names() {
    fixture::Archive a;
    a.members = {
        level2("", "my file+1.txt", "first draft\n", e2e::jst(1996, 1, 15, 9, 30, 0)),
        level2("\xFFtmp\xFF", "a.tar.gz", "not really a tarball\n", e2e::jst(1996, 2, 1, 21, 0, 0)),
        level2("", "Readme.Txt", "see the other members\n", e2e::jst(1996, 1, 20, 12, 0, 0)),
    };
    return a;
}

bool write(const std::string& dir, const std::string& name, const fixture::Bytes& bytes) {
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::perror(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    bool ok = write(dir, "sample.lzh", sample().bytes());

    fixture::Archive garbage = sample();
    garbage.garbage.assign(128, 0x1A);
    ok = write(dir, "garbage.lzh", garbage.bytes()) && ok;

    fixture::Archive mac = sample();
    mac.mac_header = true;
    mac.mac_name = "sample.lzh";
    ok = write(dir, "mac.lzh", mac.bytes()) && ok;

    fixture::Archive plain;
    fixture::Member hello = text_member(0, "HELLO.TXT",
                                        "Hello from a self-extracting archive.\r\n");
    hello.stamp = fixture::dos_stamp(1995, 5, 5, 12, 0, 0);
    fixture::Member readme = text_member(0, "README.TXT",
                                         "Extract with the program itself or with any LHA.\r\n");
    readme.stamp = fixture::dos_stamp(1995, 5, 6, 8, 30, 10);
    plain.members = {hello, readme};
    fixture::Sfx sfx;
    ok = write(dir, "sfx.exe", sfx.bytes(plain)) && ok;
    ok = write(dir, "names.lzh", names().bytes()) && ok;
    return ok ? 0 : 1;
}
