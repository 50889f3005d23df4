// Writes the sample archives that only the user guide and the manual use,
// into the directory given as the first argument:
//   names.lzh  members whose names do not suit MS-DOS: a blank and a '+'
//              in one name, extra periods in another, a directory stored
//              from the root, and mixed case; all of header level 2.
#include <cstdio>
#include <string>

#include "lzh_builder.h"
#include "run.h"

namespace {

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
    return write(argv[1], "names.lzh", names().bytes()) ? 0 : 1;
}
