// The working directory of an end-to-end test: a fresh temporary directory
// for each test, files put into it and read back by name, and the built
// program run in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace e2e {

class WorkDir : public ::testing::Test {
protected:
    /// Writes a file of the directory and gives it the time (by default
    /// put_time); returns its path.
    std::string put(const std::string& name, const fixture::Bytes& bytes) {
        return put(name, bytes, put_time);
    }
    std::string put(const std::string& name, const fixture::Bytes& bytes, int64_t time) const;
    /// The bytes of a file of the directory.
    fixture::Bytes get(const std::string& name) const;

    /// Runs the program in the directory with the words after its name; the
    /// other settings come from settings (run() in run.h).
    Result run(std::vector<std::string> args, e2e::Run settings = {}) const;

    TempDir dir;
    /// The time put() gives a file when the call names none.
    int64_t put_time = 1000000000;
};

}  // namespace e2e
