#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack/Signing.h"
#include "tools/pack/WindowsResources.h"

namespace Tarnwick::Pack {

class EPackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TBuildOptions {
    std::filesystem::path ProjectDir;
    std::filesystem::path Output;
    std::filesystem::path Runtime;   // empty: the runtime beside this tool
    std::filesystem::path Installer; // optional web runtime installer entry
    std::filesystem::path Loader;    // optional loader library entry
    TWindowsResources Windows;       // icon and version strings (PE runtimes)
    TSigning Signing;                // Authenticode signature (PE runtimes)
};

// Packs a project folder into a packaged app: a copy of the runtime with the
// payload appended. Nothing is left at Output when it fails.
void BuildApp(const TBuildOptions& options);

// Refuses, saying which key or file and why, a project folder that packing
// would refuse: one the runtime could not start.
void CheckProject(const std::filesystem::path& projectDir);

// The plain runtime (one without a payload) at `given`, or, when `given` is
// empty, the one beside this tool (a build tree) or in ../lib/twk-pack/ from
// it (an installed copy); throws EPackError saying why there is none.
std::filesystem::path PlainRuntime(const std::filesystem::path& given);

// Entry names of an app's payload in archive order.
std::vector<std::string> ListApp(const std::filesystem::path& app);

// The bytes of one entry of an app's payload.
std::vector<std::uint8_t> ReadAppEntry(const std::filesystem::path& app, const std::string& entry);

// Hands the bytes of one entry of an app's payload to `write` in chunks as
// they are read, so that an entry of any size passes through little memory.
// A damaged entry fails on the chunk that shows it (at the latest the last),
// after the chunks before it were handed on.
void WriteAppEntry(const std::filesystem::path& app, const std::string& entry,
                   const std::function<void(const std::uint8_t*, std::size_t)>& write);

} // namespace Tarnwick::Pack
