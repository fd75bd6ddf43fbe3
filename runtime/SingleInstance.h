#pragma once

#include <string>

namespace Tarnwick::Runtime {

// Takes the process-wide lock named by the app ID and holds it until the
// process ends. False when another process holds it already.
bool AcquireSingleInstanceLock(const std::string& appId);

// The lock file that stands for the app ID's lock.
std::string SingleInstanceLockPath(const std::string& appId);

} // namespace Tarnwick::Runtime
