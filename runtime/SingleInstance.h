// The single-instance rule of an app ID (the lock is per platform).
#pragma once

#include <string>

namespace Tarnwick::Runtime {

// Joins the running instances of the app: takes the lock named by the app ID
// and holds it until the process ends. Every instance holds it shared; a
// plain start takes it only when no instance of the app runs (false
// otherwise), while a new window of a running instance (`newWindow`) always
// joins. A runtime folder or lock file that cannot be had leaves the start
// free to run, as the only instance.
bool AcquireSingleInstanceLock(const std::string& appId, bool newWindow = false);

} // namespace Tarnwick::Runtime
