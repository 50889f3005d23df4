// Writes the archives of the fault runs into the directory given as the
// first argument (all made by the project's fixture builder):
//   A.LZH  members of levels 0, 1 and 2 (names to convert, header CRCs)
//          with garbage behind the end mark;
//   M.LZH  the same behind a 128-byte Mac header, with garbage;
//   S.EXE  a self-extracting wrapper around a level 0 archive, with garbage.
// The archive data is large enough that every copy takes several blocks.
#include <cstdio>
#include <string>

#include "lzh_builder.h"

namespace {

fixture::Member member(int level, const std::string& name, size_t size, char fill) {
    fixture::Member m;
    m.level = level;
    m.name = name;
    m.data = fixture::Bytes(size, uint8_t(fill));
    m.stamp = level == 2 ? 817268712u : fixture::dos_stamp(1995, 11, 20 + level, 12, 34, 56);
    return m;
}

fixture::Archive archive() {
    fixture::Archive a;
    fixture::Member one = member(0, "dir\\read me.txt", 70000, 'a');
    fixture::Member two = member(1, "notes.doc.txt", 20000, 'b');
    two.dir_name = "doc\xFF";
    fixture::Member three = member(2, "main+1.c", 90000, 'c');
    three.dir_name = "src\xFF";
    a.members = {one, two, three};
    a.garbage = fixture::Bytes(3000, 0x1A);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fault_fixtures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    fixture::Archive plain = archive();
    fixture::write_file(dir + "/A.LZH", plain.bytes());
    fixture::Archive mac = archive();
    mac.mac_header = true;
    fixture::write_file(dir + "/M.LZH", mac.bytes());
    fixture::Archive inner = archive();
    inner.members = {member(0, "setup.txt", 40000, 's'), member(0, "readme.txt", 30000, 'r')};
    fixture::write_file(dir + "/S.EXE", fixture::Sfx{}.bytes(inner));
    return 0;
}
