// Work handed from any thread to the user-interface thread, through a
// message-only window that the ordinary message loop of that thread serves.
#pragma once

#include <functional>
#include <string>

#include <windows.h>
#include <shellapi.h>

#include "shared/system/SystemError.h"

namespace Tarnwick::Platform::Win32 {

// Makes the calling thread the user-interface thread of the services (once;
// later calls from any thread do nothing). Every service factory calls it.
void BindUiThread();

// Runs Work on the user-interface thread when its message loop next
// dispatches; false (and Work dropped) when no such thread is bound or it has
// ended.
bool PostToUiThread(std::function<void()> Work);

// A message-only window of the class ClassName (registered on first use)
// whose procedure Procedure finds Owner with OwnerOf.
HWND CreateMessageWindow(const wchar_t* ClassName, WNDPROC Procedure, void* Owner);
template <typename T> T* OwnerOf(HWND Window)
{
    return reinterpret_cast<T*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

// The notification-area icon Id of the message window Window, with nothing
// else set.
NOTIFYICONDATAW NotifyIconOf(HWND Window, UINT Id);

// The system's text for an error code (shared/system/SystemError.h).
using Shared::SystemMessage;

// "What: system message" for the calling thread's last error.
std::string LastErrorText(const std::string& What);

} // namespace Tarnwick::Platform::Win32
