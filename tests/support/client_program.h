#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// What a command-line client did: its exit code (128 + signal when killed) and everything it
// printed (standard output and error together).
struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Runs a program such as curl or wget with these arguments (the first is the program, found
// on PATH) in workingFolder, standard input closed, and waits for its end.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& workingFolder);

}  // namespace velmora::test
