/*
 * Resolves file names and runs the program against one temporary directory, dir.
 */
#include "work_dir.h"

#include <utility>

namespace e2e {

std::string WorkDir::put(const std::string& name, const fixture::Bytes& bytes, int64_t time) const {
    const std::string path = dir / name;
    fixture::write_file(path, bytes);
    // Comes after the write, which would itself update the time.
    set_mtime(path, time);
    return path;
}

fixture::Bytes WorkDir::get(const std::string& name) const {
    return fixture::read_file(dir / name);
}

Result WorkDir::run(std::vector<std::string> args, e2e::Run settings) const {
    // Replaces whatever settings.args held.
    settings.args = std::move(args);
    return e2e::run(settings, dir);
}

}  // namespace e2e
