#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenvale::test {

// What a finished child process left.
struct Finished {
    int exitCode = -1;
    bool crashed = false;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A child process started with `arguments` in `folder`, in this process's environment changed by
// `environment` (an absent value removes the variable), waited for at most `seconds`.
struct ProgramRun {
    std::filesystem::path program = {};
    std::vector<std::string> arguments = {};
    std::optional<std::filesystem::path> folder = {};
    std::map<std::string, std::optional<std::string>> environment = {};
    double seconds = 120;

    Finished run() const;
};

}  // namespace quenvale::test
