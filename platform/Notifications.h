// Desktop notifications, as the bridge's system.notification call uses them.
// Implemented by the toolkit layer over the desktop's notification service.
// Files: platform/gtk/Notifications_gtk.cpp, platform/win32/Notifications_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

class INotifications {
public:
    virtual ~INotifications() = default;

    // Presents a notification at once. OnPresented is called later on the
    // user-interface thread: true when it was shown, false when the desktop
    // offers no notification service. It may outlive this object.
    virtual void Present(const std::string& Name, const std::string& Title, const std::string& Body,
                         std::function<void(bool Shown)> OnPresented) = 0;
    // Called on the user-interface thread with the name of a notification of
    // this application that the user clicked while it runs.
    virtual void SetOnClick(std::function<void(const std::string& Name)> Handler) = 0;
};

// The notification service of the desktop.
std::unique_ptr<INotifications> CreateDesktopNotifications();

} // namespace Tarnwick::Platform
