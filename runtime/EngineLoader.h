#pragma once

#include <string>

#include "shared/ZipReader.h"

namespace Tarnwick::Runtime {

// The file that makes the web engine usable for the app, kept in the web
// engine's per-user data folder: on Linux the runtime's web-process
// extension, under a name that carries this build's identity so that a copy
// from another build is never used.
std::string EngineLoaderFileName();

// Writes the loader file at `path` (from the runtime itself on Linux).
void WriteEngineLoader(const std::string& path, const Shared::TZipReader& payload);

} // namespace Tarnwick::Runtime
