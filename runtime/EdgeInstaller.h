#pragma once

#include "runtime/ExeZipLoader.h"

namespace Tarnwick::Runtime {

// The web engine is missing: explain, or offer to install it with the
// installer the app was packed with, then start afresh or report failure.
// Always ends the process.
[[noreturn]] void RunEdgeInstallerFlow(const TStartupState& s);

} // namespace Tarnwick::Runtime
