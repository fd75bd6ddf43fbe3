// What the fuzz targets share: a private folder for everything a target or
// the code under test writes, and a check that ends the run on a fault.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace Tarnwick::Fuzz {

// A fault the sanitizers cannot see: ends the run as a crash.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A fresh folder under the temporary folder, removed when the run ends. It
// becomes the working folder, HOME, TMPDIR and every XDG folder, and no
// display or message bus is reachable, so that code that writes files,
// starts processes or opens windows stays inside it. (scripts/run-fuzz
// also runs every target in a sandbox whose only writable places are a
// private /tmp and the corpus.)
inline const std::filesystem::path& PrivateFolder()
{
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/twk-fuzz-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        const std::filesystem::path path(pattern);
        for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, pattern.c_str(), 1);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            unsetenv(name);
        const std::string noBus = "unix:path=" + pattern + "/no-bus";
        setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str(), 1);
        std::error_code ignored;
        std::filesystem::current_path(path, ignored);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(PrivateFolder(), error);
        });
        return path;
    }();
    return folder;
}

} // namespace Tarnwick::Fuzz
