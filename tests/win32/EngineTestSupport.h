// Helpers of the tests that run the web view layer against the test engine
// on this thread's message loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "win32/TestEngine.h"

namespace Tarnwick::Test {

// The folder of this program, with a trailing separator.
std::string ExeFolder();
// The test engine beside this program, and its test interface.
std::string EnginePath();
ITestEngine& Engine();

// Runs the message loop until `done` holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Handles what is queued now, and what that queues in turn.
void Drain();

bool Contains(const std::vector<std::string>& calls, const std::string& call);
// The calls the engine recorded that begin with `prefix`, in order.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

// A top-level window whose shortcut test takes Ctrl+S (as a key press).
HWND NewHostWindow();

} // namespace Tarnwick::Test
