// The toolkit's application object and message loop, as the process entry
// and the forms' logic see it.
// Implemented by platform/gtk/Application.cpp and
// platform/win32/Application_win32.cpp.
#pragma once

#include <functional>
#include <string>

namespace Tarnwick::Platform {

class TApplication {
public:
    // Connects to the display; false when there is none.
    static bool Initialize(int& argc, char**& argv);
    static bool Initialized();
    static void Run();
    static void Terminate();
    // Handles pending events without waiting.
    static void ProcessMessages();
    // Runs `work` on the user-interface thread from the message loop, after
    // the event being handled now.
    static void Queue(std::function<void()> work);
    // The application's name as the desktop shows it.
    static void SetTitle(const std::string& title);
    // The name the desktop knows the app by (its ID): the class of every
    // window made afterwards (WM_CLASS on X11, the app ID on Wayland), which
    // an installed app's desktop entry names, and their icon when the user's
    // icon theme holds one of that name.
    static void SetIdentity(const std::string& name);
};

} // namespace Tarnwick::Platform
