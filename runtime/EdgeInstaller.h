// The web runtime installer flow of start-up (portable).
#pragma once

#include "runtime/ExeZipLoader.h"

namespace Tarnwick::Runtime {

// The web engine is missing: explain, or offer to install it with the
// installer the app was packed with, then start afresh or report failure.
// Always ends the process. A declined or failed install takes away only
// what this start-up created in the per-user folder.
[[noreturn]] void RunEdgeInstallerFlow(TStartupState& s);

} // namespace Tarnwick::Runtime
