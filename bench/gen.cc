// Writes the benchmark workloads into DIR (see bench/run):
//   many.lzh      100,000 tiny members, header levels 0, 1, 2 in turn
//   million.lzh   1,000,000 such members
//   big.lzh       64 members of 32 MiB (2 GiB), nothing behind the end mark
//   big-trash.lzh the same with 1 KiB of garbage behind the end mark
//   big-mac.lzh   the same behind a 128-byte Mac header
//   big.exe       the same inside a self-extracting wrapper
//   tree/         2,000 directories of 10 small archives each
// Headers come from the project's fixture builder; the 32 MiB of packed
// data of a big member are written behind a header that announces them
// (the program never reads member data, so they are filler).
//   gen DIR [many|million|big|tree ...]   (default: all)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh_builder.h"

namespace {

using fixture::Bytes;

void put(std::FILE* f, const Bytes& b) {
    if (!b.empty() && std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
        std::perror("fwrite");
        std::exit(1);
    }
}

std::FILE* create(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

fixture::Member small(int level, int i) {
    fixture::Member m;
    m.level = level;
    char name[32];
    std::snprintf(name, sizeof name, "F%06d.TXT", i);
    m.name = name;
    if (level > 0) m.dir_name = "DIR\xFF";
    m.data = Bytes{uint8_t('x'), uint8_t('0' + i % 10), uint8_t('\n')};
    m.stamp = level == 2 ? uint32_t(800000000 + i)
                         : fixture::dos_stamp(1995, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
    return m;
}

void members(const std::string& path, int count) {
    std::FILE* f = create(path);
    for (int i = 0; i < count; ++i) put(f, fixture::member_bytes(small(i % 3, i)));
    put(f, Bytes{0});
    std::fclose(f);
}

constexpr uint32_t big_member = 32u << 20;

/// The 2 GiB archive's bytes after a prefix, and a suffix.
void big_file(const std::string& path, const Bytes& prefix, const Bytes& suffix) {
    std::FILE* f = create(path);
    put(f, prefix);
    Bytes block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 1);
    for (int i = 0; i < 64; ++i) {
        fixture::Member m = small(i % 3, i);
        m.data.clear();
        m.header_crc = true;
        m.packed_size_override = big_member;
        m.original_size = big_member;
        size_t header_length = 0;
        Bytes header = fixture::member_bytes(m, &header_length);
        // Level 1 counts its extended headers in the packed size.
        if (m.level == 1) {
            fixture::Member again = m;
            again.packed_size_override = big_member + (header_length - (header[0] + 2));
            header = fixture::member_bytes(again, &header_length);
        }
        put(f, header);
        for (uint32_t done = 0; done < big_member; done += uint32_t(block.size())) put(f, block);
    }
    put(f, Bytes{0});
    put(f, suffix);
    std::fclose(f);
}

void big(const std::string& dir) {
    big_file(dir + "/big.lzh", {}, {});
    big_file(dir + "/big-trash.lzh", {}, Bytes(1024, 0x1A));
    fixture::Archive mac;
    mac.mac_header = true;
    Bytes mac_bytes = mac.bytes();
    big_file(dir + "/big-mac.lzh", Bytes(mac_bytes.begin(), mac_bytes.begin() + 128), {});
    fixture::Sfx sfx;
    Bytes stub = sfx.bytes(fixture::Archive{});
    stub.resize(sfx.stub_size);
    big_file(dir + "/big.exe", stub, {});
}

void tree(const std::string& dir) {
    for (int d = 0; d < 2000; ++d) {
        char sub[64];
        std::snprintf(sub, sizeof sub, "/tree/D%02d/D%04d", d / 100, d);
        std::filesystem::create_directories(dir + sub);
        for (int a = 0; a < 10; ++a) {
            fixture::Archive archive{
                {small(a % 3, d * 10 + a), small((a + 1) % 3, d * 10 + a + 1)}};
            char name[32];
            std::snprintf(name, sizeof name, "/A%d.LZH", a);
            std::FILE* f = create(dir + sub + name);
            put(f, archive.bytes());
            std::fclose(f);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen DIR [many|big|tree ...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    std::vector<std::string> what(argv + 2, argv + argc);
    if (what.empty()) what = {"many", "million", "big", "tree"};
    for (const std::string& w : what) {
        if (w == "many")
            members(dir + "/many.lzh", 100000);
        else if (w == "million")
            members(dir + "/million.lzh", 1000000);
        else if (w == "big")
            big(dir);
        else if (w == "tree")
            tree(dir);
        else {
            std::fprintf(stderr, "gen: unknown workload %s\n", w.c_str());
            return 2;
        }
    }
    return 0;
}
