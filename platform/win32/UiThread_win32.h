// Work handed from any thread to the user-interface thread, through a
// message-only window that the ordinary message loop of that thread serves.
#pragma once

#include <functional>
#include <string>

#include <windows.h>

namespace Tarnwick::Platform::Win32 {

// Makes the calling thread the user-interface thread of the services (once;
// later calls from any thread do nothing). Every service factory calls it.
void BindUiThread();

// Runs Work on the user-interface thread when its message loop next
// dispatches; false (and Work dropped) when no such thread is bound or it has
// ended.
bool PostToUiThread(std::function<void()> Work);

// The system's text for an error code, without trailing blanks, line breaks
// and periods; "error N" when the system has no text for it.
std::string SystemMessage(DWORD Code);

// "What: system message" for the calling thread's last error.
std::string LastErrorText(const std::string& What);

} // namespace Tarnwick::Platform::Win32
