// The archive time update (ops::process_archive without options).  Input: byte 0: bit 0
// -r, bit 1 -d, bits 2-4 the verbosity (modulo 6), bit 5 CP932 messages,
// bit 6 the argument has no extension, bit 7 the archive is named ARC.lha
// (else ARC.LZH); then the archive.
// Invariants: the archive's bytes never change and no file appears; when
// the update fails or skips the archive its time stays too; a time it sets
// is one a DOS file system keeps (whole, even seconds).  The member walk's
// scan finds in the archive what its general step finds, member by member
// and at the end, from memory and from views of a few bytes each.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "harness.h"
#include "lzh/dos_time.h"
#include "lzh/walker.h"
#include "ops/session.h"

namespace {

/// Views of the bytes asked for and a few more, each in memory of its own
/// size (a read past a view is one the sanitizer sees).
class FewBytes final : public lzh::ByteSource {
public:
    explicit FewBytes(const fuzz::Bytes& bytes) : bytes_(bytes) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        failed = false;
        got = 0;
        const auto size = int64_t(bytes_.size());
        if (offset >= size) return nullptr;
        got = size_t(std::min<int64_t>(size - offset, int64_t(count) + offset % 61));
        held_.reset(new uint8_t[got]);
        std::copy(bytes_.begin() + offset, bytes_.begin() + offset + int64_t(got), held_.get());
        return held_.get();
    }
    int64_t size() const override { return int64_t(bytes_.size()); }

private:
    const fuzz::Bytes& bytes_;
    std::unique_ptr<uint8_t[]> held_;
};

std::string state(lzh::Event e, const lzh::MemberWalker& w) {
    std::string s = std::to_string(int(e)) + " " + std::to_string(w.position()) + " " +
                    std::to_string(w.members()) + (w.behind_mac_header() ? " mac" : "");
    if (e == lzh::Event::end_mark) s += w.garbage_follows() ? " garbage" : " clean";
    if (e == lzh::Event::not_archive) s += " " + std::to_string(int(w.not_archive_reason()));
    if (e == lzh::Event::cut_short || e == lzh::Event::read_error)
        s += " " + std::to_string(int(w.failed_part()));
    return s;
}

std::string seen(const lzh::Member& m) {
    const auto at = [](std::optional<uint16_t> v) { return v ? std::to_string(*v) : "-"; };
    return std::to_string(m.offset) + " " + std::to_string(m.header.size()) + " " +
           std::to_string(m.data_length) + " " + std::to_string(m.level()) + " " +
           at(m.header_crc_at) + " " + at(m.unix_time_at) + " " +
           std::string(reinterpret_cast<const char*>(m.header.data()), m.header.size());
}

std::string seen(const lzh::ScannedHeader& h) {
    const auto at = [](std::optional<uint16_t> v) { return v ? std::to_string(*v) : "-"; };
    return std::to_string(h.offset()) + " " + std::to_string(h.header().size()) + " " +
           std::to_string(h.data_length()) + " " + std::to_string(h.level()) + " " +
           at(h.header_crc_at()) + " " + at(h.unix_time_at()) + " " +
           std::string(reinterpret_cast<const char*>(h.header().data()), h.header().size());
}

/// The scan against the general step over one source each.
void compare_walks(lzh::ByteSource& for_general, lzh::ByteSource& for_scan) {
    lzh::MemberWalker general(for_general);
    std::vector<std::string> want;
    lzh::Event e;
    while ((e = general.next()) == lzh::Event::member)
        want.push_back(seen(general.member()) + " | " + state(e, general));
    want.push_back(state(e, general));
    lzh::MemberWalker scanning(for_scan);
    std::vector<std::string> got;
    size_t count = 0;
    e = scanning.scan([&](const lzh::ScannedHeader& h) {
        // Every other member worked out whole too: the same.
        if (count++ % 2 == 1 && seen(h.member()) != seen(h))
            fuzz::violated("a scanned header's member differs from it");
        got.push_back(seen(h) + " | " + state(lzh::Event::member, scanning));
        return true;
    });
    got.push_back(state(e, scanning));
    if (got != want) fuzz::violated("the scan and the general step walk the archive apart");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::clear();
    ops::Options options;
    options.reverse = data[0] & 1;
    options.except_lhd = data[0] & 2;
    options.verbosity = ((data[0] >> 2) & 7) % 6;
    const bool cp932 = data[0] & 32;
    const std::string file = (data[0] & 128) ? "ARC.lha" : "ARC.LZH";
    const std::string argument = (data[0] & 64) ? "ARC" : file;
    const fuzz::Bytes input(data + 1, data + size);
    {
        lzh::MemorySource whole(input);
        lzh::MemorySource whole_again(input);
        compare_walks(whole, whole_again);
        FewBytes few(input);
        FewBytes few_again(input);
        compare_walks(few, few_again);
    }
    fuzz::write_file(file, input);
    fuzz::set_time(file, fuzz::input_time());
    const fuzz::Snapshot before = fuzz::snapshot();

    fuzz::FixedPrompt prompt(fuzz::no_answer);
    report::Reporter report("stamper", options.verbosity, cp932, fuzz::messages());
    lzh::DosClock clock(fuzz::zone());
    const ops::Outcome outcome = ops::process_archive({fuzz::path(argument), std::nullopt},
                                                      {options, report, prompt, fuzz::zone()},
                                                      clock);

    const fuzz::Snapshot after = fuzz::snapshot();
    if (prompt.asked > 0) fuzz::violated("the time update asked a question");
    if (outcome != ops::Outcome::done) {
        if (after != before) fuzz::violated("a failed or skipped time update changed the archive");
        return 0;
    }
    fuzz::check_files(before, after, {{file, input}});
    const fuzz::Time time = after.at(file).time;
    if (time != before.at(file).time) {
        using namespace std::chrono;
        const auto since = fuzz::Time::clock::to_sys(time).time_since_epoch();
        if (since != duration_cast<seconds>(since) ||
            duration_cast<seconds>(since).count() % 2 != 0)
            fuzz::violated("the time update set a time a DOS file system does not keep");
    }
    return 0;
}
