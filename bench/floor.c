/* The floor of the default operation: the least work that finds the newest
 * member stamp of an archive and gives the archive that time.  One open,
 * one fstat, a pread of 64 KiB at a time over the headers (a member whose
 * data lies beyond the buffer moves it there), no checks beyond the sizes
 * that lead to the next header, the stamps compared as stored, one
 * futimens.  Not a tool: only the measure that bench/run compares with.
 *   floor ARCHIVE */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define WINDOW 65536

static unsigned char buffer[WINDOW];

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    off_t start = 0, offset = 0;
    ssize_t length = 0;
    uint32_t newest = 0;
    for (;;) {
        if (offset + 22 > start + length) {
            start = offset;
            length = pread(fd, buffer, WINDOW, start);
            if (length < 22) break;
        }
        const unsigned char *h = buffer + (offset - start);
        if (h[0] == 0) break;
        uint32_t packed = h[7] | h[8] << 8 | h[9] << 16 | (uint32_t)h[10] << 24;
        uint32_t stamp = h[15] | h[16] << 8 | h[17] << 16 | (uint32_t)h[18] << 24;
        uint32_t size = h[20] == 2 ? (uint32_t)(h[0] | h[1] << 8) : (uint32_t)h[0] + 2;
        if (stamp > newest) newest = stamp;
        offset += size + packed;
    }
    struct timespec times[2] = {{newest, 0}, {newest, 0}};
    return futimens(fd, times) != 0;
}
