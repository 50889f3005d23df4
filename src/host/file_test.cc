// The buffered file on real files: what reaches the disk and when, the
// indicators, the position.  The disk is read through a stream of its own,
// so a byte the file still holds in its buffer is not seen there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "host/host.h"
#include "run.h"

namespace {

/// A file of size bytes whose byte at i is 'a' + i % 26.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
    return bytes;
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string on_disk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Changes bytes of the file behind the back of an open host::File.
void poke(const std::string& path, size_t offset, const std::string& bytes) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(std::streamoff(offset));
    io << bytes;
}

std::string read_at(host::File& file, int64_t offset, size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file.read_at(offset, bytes.data(), count));
    return bytes;
}

size_t write_at(host::File& file, int64_t offset, const std::string& bytes) {
    EXPECT_FALSE(file.seek(offset, host::Whence::start));
    return file.write(bytes.data(), bytes.size());
}

class HostFile : public ::testing::Test {
protected:
    e2e::TempDir dir;
    const std::string path = dir / "f";
};

TEST_F(HostFile, WritesInsideTheReadBufferWaitForFlush) {
    const std::string original = pattern(100);
    put(path, original);
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_EQ(read_at(file, 0, 10), original.substr(0, 10));
    EXPECT_EQ(write_at(file, 20, "XY"), 2u);
    EXPECT_EQ(file.tell(), 22);
    EXPECT_EQ(on_disk(path), original);
    // The handle itself reads what it wrote.
    EXPECT_EQ(read_at(file, 18, 6), "stXYwx");
    EXPECT_TRUE(file.flush());
    std::string expected = original;
    expected.replace(20, 2, "XY");
    EXPECT_EQ(on_disk(path), expected);
    // Nothing is held any more: a second flush writes nothing.
    poke(path, 20, "__");
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(on_disk(path).substr(20, 2), "__");
}

TEST_F(HostFile, HeldWritesGoOutAsOneSpanFromTheFirstToTheLastByte) {
    const std::string original = pattern(100);
    put(path, original);
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_EQ(read_at(file, 0, 1), "a");
    EXPECT_EQ(write_at(file, 30, "B"), 1u);
    EXPECT_EQ(write_at(file, 10, "A"), 1u);
    // Bytes changed on disk meanwhile: inside the span they get the bytes
    // the buffer read back, outside it they stay.
    poke(path, 20, "Z");
    poke(path, 9, "Q");
    poke(path, 31, "R");
    EXPECT_TRUE(file.flush());
    std::string expected = original;
    expected[9] = 'Q';
    expected[10] = 'A';
    expected[30] = 'B';
    expected[31] = 'R';
    EXPECT_EQ(on_disk(path), expected);
}

TEST_F(HostFile, HeldWritesAreFlushedBeforeTheBufferMovesAndAnyOtherUse) {
    const std::string original = pattern(100000);
    const std::string out_path = dir / "out";
    using Act = std::function<void(std::optional<host::File>&)>;
    const struct {
        const char* what;
        Act act;
    } cases[] = {
        {"a read outside the buffer",
         [&](std::optional<host::File>& f) {
             EXPECT_EQ(read_at(*f, 90000, 4), original.substr(90000, 4));
         }},
        {"a large read outside the buffer",
         [&](std::optional<host::File>& f) {
             EXPECT_EQ(read_at(*f, 50000, 20000), original.substr(50000, 20000));
         }},
        {"a write outside the buffer",
         [](std::optional<host::File>& f) { EXPECT_EQ(write_at(*f, 90000, "V"), 1u); }},
        {"truncate", [](std::optional<host::File>& f) { EXPECT_FALSE(f->truncate(95000)); }},
        {"sync", [](std::optional<host::File>& f) { EXPECT_FALSE(f->sync()); }},
        {"status",
         [](std::optional<host::File>& f) {
             host::FileStatus status;
             EXPECT_FALSE(f->status(status));
             EXPECT_EQ(status.size, 100000);
         }},
        {"a copy from the file",
         [&](std::optional<host::File>& f) {
             host::File out;
             ASSERT_FALSE(out.open(out_path.c_str(), host::Mode::write_truncate));
             EXPECT_FALSE(f->seek(0, host::Whence::start));
             EXPECT_EQ(f->copy_to(out, 200), host::File::Copy::done);
             EXPECT_FALSE(out.close());
             EXPECT_EQ(on_disk(out_path), original.substr(0, 100) + "W" + original.substr(101, 99));
         }},
        {"close", [](std::optional<host::File>& f) { EXPECT_FALSE(f->close()); }},
        {"destruction", [](std::optional<host::File>& f) { f.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(path, original);
        std::optional<host::File> file(std::in_place);
        ASSERT_FALSE(file->open(path.c_str(), host::Mode::read_write));
        EXPECT_EQ(read_at(*file, 0, 4), "abcd");
        EXPECT_EQ(write_at(*file, 100, "W"), 1u);
        EXPECT_EQ(on_disk(path)[100], original[100]);
        c.act(file);
        EXPECT_EQ(on_disk(path)[100], 'W');
    }
}

TEST_F(HostFile, WriteAcrossTheBufferKeepsTheBufferTrue) {
    const std::string original = pattern(100);
    put(path, original);
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_EQ(read_at(file, 0, 1), "a");
    // Runs past the end of the buffered bytes, so it goes to the file at once.
    EXPECT_EQ(write_at(file, 95, "0123456789"), 10u);
    EXPECT_EQ(on_disk(path), original.substr(0, 95) + "0123456789");
    EXPECT_EQ(read_at(file, 90, 20), original.substr(90, 5) + "0123456789");
    EXPECT_TRUE(file.eof());
}

TEST_F(HostFile, EndOfFileIndicatorSetByAShortReadClearedBySeek) {
    put(path, "0123456789");
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read));
    char bytes[16];
    EXPECT_EQ(file.read(bytes, 4), 4u);
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.read(bytes, 16), 6u);
    EXPECT_EQ(std::string(bytes, 6), "456789");
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.error());
    EXPECT_EQ(file.tell(), 10);
    EXPECT_EQ(file.read(bytes, 1), 0u);
    EXPECT_TRUE(file.eof());

    EXPECT_FALSE(file.seek(-3, host::Whence::current));
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.read(bytes, 3), 3u);
    EXPECT_EQ(std::string(bytes, 3), "789");
    EXPECT_FALSE(file.eof());

    // Reading past the end by position alone.
    EXPECT_FALSE(file.seek(20, host::Whence::start));
    EXPECT_EQ(file.read(bytes, 1), 0u);
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(read_at(file, 2, 2), "23");
    EXPECT_FALSE(file.eof());
}

TEST_F(HostFile, SeekFromEachOriginAndNeverBeforeTheStart) {
    put(path, "0123456789");
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_FALSE(file.seek(-4, host::Whence::end));
    EXPECT_EQ(file.tell(), 6);
    EXPECT_FALSE(file.seek(2, host::Whence::current));
    EXPECT_EQ(file.tell(), 8);
    EXPECT_FALSE(file.seek(3, host::Whence::start));
    EXPECT_EQ(file.tell(), 3);
    EXPECT_EQ(file.seek(-4, host::Whence::current), host::Error(EINVAL));
    EXPECT_EQ(file.seek(-11, host::Whence::end), host::Error(EINVAL));
    EXPECT_EQ(file.tell(), 3);
    // A write past the end leaves a hole of zero bytes.
    EXPECT_EQ(write_at(file, 12, "X"), 1u);
    EXPECT_FALSE(file.close());
    EXPECT_EQ(on_disk(path), std::string("0123456789") + '\0' + '\0' + "X");
}

TEST_F(HostFile, TheKnownEndIsForgottenWhenTheHandleWritesOrCuts) {
    put(path, "0123456789");
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_EQ(read_at(file, 0, 20), "0123456789");
    EXPECT_TRUE(file.eof());
    // Appended by this handle: read back, although the end was known.
    EXPECT_EQ(write_at(file, 10, "ab"), 2u);
    EXPECT_EQ(read_at(file, 8, 10), "89ab");
    EXPECT_TRUE(file.eof());
    // Cut by this handle: the bytes behind the cut are gone for it too.
    EXPECT_FALSE(file.truncate(5));
    EXPECT_EQ(read_at(file, 0, 20), "01234");
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(read_at(file, 6, 1), "");
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(on_disk(path), "01234");
}

TEST_F(HostFile, ErrorIndicatorAndTheLastError) {
    put(path, "0123456789");
    char bytes[4];
    {
        // Reading a file opened for writing only.
        host::File file;
        ASSERT_FALSE(file.open(path.c_str(), host::Mode::write_truncate));
        EXPECT_EQ(file.read(bytes, 4), 0u);
        EXPECT_TRUE(file.error());
        EXPECT_FALSE(file.eof());
        EXPECT_EQ(file.last_error(), host::Error(EBADF));
    }
    put(path, "0123456789");
    {
        // Writing outside the buffer of a file opened for reading only.
        host::File file;
        ASSERT_FALSE(file.open(path.c_str(), host::Mode::read));
        EXPECT_EQ(write_at(file, 0, "x"), 0u);
        EXPECT_TRUE(file.error());
        EXPECT_EQ(file.last_error(), host::Error(EBADF));
    }
    {
        // Held in the buffer first, the failure shows at the flush, stays
        // for every later flush and comes back from close().
        host::File file;
        ASSERT_FALSE(file.open(path.c_str(), host::Mode::read));
        EXPECT_EQ(read_at(file, 0, 4), "0123");
        EXPECT_EQ(write_at(file, 1, "x"), 1u);
        EXPECT_FALSE(file.error());
        EXPECT_FALSE(file.flush());
        EXPECT_TRUE(file.error());
        EXPECT_EQ(file.last_error(), host::Error(EBADF));
        EXPECT_FALSE(file.flush());
        EXPECT_EQ(file.close(), host::Error(EBADF));
    }
    EXPECT_EQ(on_disk(path), "0123456789");
}

TEST_F(HostFile, ADirectoryIsRefusedUnlessLeftToTheCaller) {
    host::File file;
    EXPECT_EQ(file.open(dir.path().c_str(), host::Mode::read), host::error_is_directory());
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(file.open(dir.path().c_str(), host::Mode::read, host::File::Kind::left_to_caller));
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.open(dir.path().c_str(), host::Mode::read_write), host::Error(EISDIR));
}

TEST_F(HostFile, AFifoLeftToTheCallerIsRefusedBeforeTheLockIsWaitedFor) {
    // Put in an archive's place after its name was looked at, and locked by
    // another holder: refused at once, never waited for.
    const std::string fifo = dir.path() + "/P.LZH";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    host::File file;
    ASSERT_FALSE(file.open(fifo.c_str(), host::Mode::read, host::File::Kind::left_to_caller));
    bool waited = false;
    EXPECT_EQ(file.lock(60, [&] { waited = true; }), host::error_special());
    EXPECT_FALSE(waited);
    ::close(holder);
}

TEST_F(HostFile, AMovedFileKeepsItsHeldWrites) {
    put(path, "0123456789");
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    EXPECT_EQ(read_at(file, 0, 2), "01");
    EXPECT_EQ(write_at(file, 5, "x"), 1u);
    host::File moved(std::move(file));
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(on_disk(path), "0123456789");
    EXPECT_EQ(moved.tell(), 6);
    EXPECT_FALSE(moved.close());
    EXPECT_EQ(on_disk(path), "01234x6789");
}

}  // namespace

namespace {

/// A view of at least count bytes (or exactly to the end, at_end), checked
/// against what the file should hold there.
void check_view(host::File& file, int64_t offset, size_t count, const std::string& content,
                bool at_end = false) {
    size_t available = 0;
    const unsigned char* bytes = file.view(offset, count, available);
    if (at_end) {
        EXPECT_EQ(available, content.size() > size_t(offset) ? content.size() - size_t(offset) : 0)
            << offset;
    } else {
        EXPECT_GE(available, count) << offset;
    }
    const size_t shown = std::min(available,
                                  content.size() - std::min(content.size(), size_t(offset)));
    EXPECT_EQ(available, shown) << offset;
    if (bytes != nullptr) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), shown),
                  content.substr(size_t(offset), shown))
            << offset;
    }
}

TEST_F(HostFile, ViewsShowTheFileAsItIsWithoutACopy) {
    std::string content = pattern(200000);
    put(path, content);
    host::File file;
    ASSERT_FALSE(file.open(path.c_str(), host::Mode::read_write));
    check_view(file, 10, 21, content);
    // Bytes the buffer holds already come from the same place.
    size_t available = 0;
    const unsigned char* first = file.view(10, 21, available);
    EXPECT_EQ(file.view(40, 100, available), first + 30);
    // A view across the buffer's end is read from its own start.
    const int64_t across = 10 + int64_t(available) - 100;
    check_view(file, across, 4098, content);
    EXPECT_EQ(file.tell(), across + 4098);
    // A write inside the viewed bytes shows in them before any flush, and a
    // view of bytes the buffer does not hold writes it first.
    ASSERT_EQ(write_at(file, across + 10, "XYZ"), 3u);
    const std::string before = content;
    content.replace(size_t(across) + 10, 3, "XYZ");
    check_view(file, across + 8, 6, content);
    EXPECT_EQ(on_disk(path), before);
    check_view(file, 30, 4, content);
    EXPECT_EQ(on_disk(path), content);
    // At the end: what there is, and the end-of-file indicator.
    check_view(file, 199990, 21, content, true);
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.error());
    check_view(file, 200000, 21, content, true);
    check_view(file, 250000, 21, content, true);
    EXPECT_TRUE(file.eof());
    // Another view clears it.
    check_view(file, 0, 3, content);
    EXPECT_FALSE(file.eof());
}

}  // namespace
