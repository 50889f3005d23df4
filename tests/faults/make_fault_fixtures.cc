// Writes the archives of the fault runs into the directory given as the
// first argument (all made by the project's fixture builder):
//   A.LZH  members of levels 0, 1 and 2 (names to convert, header CRCs)
//          with garbage behind the end mark;
//   M.LZH  the same behind a 128-byte Mac header, with garbage;
//   S.EXE  a self-extracting wrapper around a level 0 archive, with garbage;
//   L.LZH  42 members of all three levels, with scattered changes for each
//          in-place operation (see many()).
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

/// 42 members of levels 0, 1 and 2 with 20 KB of data each, so that the
/// headers an operation changes are written one by one (only those that
/// the last read left in the buffer go out together); which headers change
/// differs by operation:
///   -t       the members not of the archive's time (1995-11-27 00:33:20,
///            the time the runs give the fixtures), every other one or so;
///   -tSTAMP  the members not of 1996-01-02 03:04 (the runs' stamp);
///   -c / -C  every fourth name;
///   -S       the wrong header checksums and CRCs of some, and the garbage.
fixture::Archive many() {
    fixture::Archive a;
    for (int i = 0; i < 42; ++i) {
        const int level = i % 3;
        const std::string number = std::to_string(i);
        const std::string name = i % 4 == 0 ? "file+" + number + ".tar.gz" : "F" + number + ".TXT";
        fixture::Member m = member(level, name, 20000 + size_t(i) * 37, char('a' + i % 26));
        if (i % 4 == 1 || i % 4 == 3)
            m.stamp = level == 2 ? 817400000u : fixture::dos_stamp(1995, 11, 27, 0, 33, 20);
        else if (i % 4 == 2)
            m.stamp = level == 2 ? 820519440u : fixture::dos_stamp(1996, 1, 2, 3, 4, 0);
        m.bad_checksum = level != 2 && i % 7 == 3;
        m.bad_header_crc = level != 0 && i % 7 == 5;
        a.members.push_back(m);
    }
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
    fixture::write_file(dir + "/L.LZH", many().bytes());
    return 0;
}
