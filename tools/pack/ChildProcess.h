// Helper programs the packer hands work to (the signer, the Debian package
// tools): started without a shell, their output collected.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tarnwick::Pack {

struct TProgramResult {
    int ExitCode = -1;  // -1 when it did not end by itself
    std::string Output; // standard output and standard error, interleaved
};

// Runs `argv[0]` (looked up on PATH) with the arguments as given, standard
// input from /dev/null, in `workDir` when one is given, and waits for it.
// Throws EPackError naming the program when it cannot be started.
TProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& workDir = {});

// The program's first lines of output, for an error message that says why
// it failed.
std::string OutputExcerpt(const std::string& output, std::size_t maxLines = 6);

} // namespace Tarnwick::Pack
