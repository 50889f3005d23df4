/*
 * Looks the text up in a forked child and pipes it back, so the locale change never reaches the
 * test process.
 */
#include "system_text.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/host.h"

namespace e2e {

std::string system_text(int error) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The locale set up as the program sets it up, under the tests' LANG.
        ::close(fds[0]);
        // Each of these would take precedence over LANG.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"}) ::unsetenv(name);
        ::setenv("LANG", "ja_JP.UTF-8", 1);
        host::init_messages("stamper", std::string());
        const std::string text = host::system_error_text(host::Error(error));
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == ssize_t(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, or read would never report end of file.
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take as any child.
    if (pid > 0) ::waitpid(pid, &status, 0);
    return text;
}

}  // namespace e2e
