// The engine loader file that start-up writes into the per-user folder.
// Implemented by each engine's layer: platform/gtk/EngineLoader_linux.cpp
// (the runtime's web-process extension) and
// platform/win32/EngineLoader_win32.cpp (the payload's loader library).
#pragma once

#include <string>

#include "shared/payload/ZipReader.h"

namespace Tarnwick::Platform {

// The web engine's per-user data folder inside the app's per-user folder,
// with a trailing delimiter; named after the platform, so that the data of
// one platform's engine is never read by another's.
std::string EngineDataFolderName();

// The file that makes the web engine usable for the app, relative to the web
// engine's per-user data folder: on Linux the runtime's web-process
// extension, in a folder of its own (the engine loads every module of its
// extension folder) whose name carries this build's identity, so that a copy
// from another build is never used.
std::string EngineLoaderFileName();

// Writes the loader file at `path` (from the runtime itself on Linux), whole
// or not at all: false with `error` saying what failed.
bool WriteEngineLoader(const std::string& path, const Shared::TZipReader& payload, std::string& error);

} // namespace Tarnwick::Platform
