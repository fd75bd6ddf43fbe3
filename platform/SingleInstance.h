// The single-instance rule of an app ID. Implemented by each operating
// system's layer: platform/gtk/SingleInstance_linux.cpp (a lock file) and
// platform/win32/SingleInstance_win32.cpp (a named mutex).
#pragma once

#include <string>

namespace Tarnwick::Platform {

// Joins the running instances of the app: takes the lock named by the app ID
// and holds it until the process ends. Every instance holds it shared; a
// plain start takes it only when no instance of the app runs (false
// otherwise), while a new window of a running instance (`newWindow`) always
// joins. A runtime folder or lock file that cannot be had leaves the start
// free to run, as the only instance.
bool AcquireSingleInstanceLock(const std::string& appId, bool newWindow = false);

} // namespace Tarnwick::Platform
