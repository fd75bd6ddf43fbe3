// Desktop notifications over the session bus's notification service
// (org.freedesktop.Notifications). Each notification carries the default
// action, so that a click on it comes back as ActionInvoked with the id the
// service gave it; the id leads to the name the page chose.

#include "platform/Notifications.h"

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Tarnwick::Platform {

namespace {

constexpr const char* ServiceName = "org.freedesktop.Notifications";
constexpr const char* ServicePath = "/org/freedesktop/Notifications";
constexpr const char* ServiceInterface = "org.freedesktop.Notifications";
// The key of the only action each notification carries; it is sent with an empty label, and only
// an ActionInvoked with this key counts as a click.
constexpr const char* DefaultAction = "default";
// How long a notification request waits for the service.
constexpr int NotifyTimeoutMs = 10000;

// What the desktop notifications share with requests still under way, which
// may end after the service object is gone.
struct TNotificationState {
    // Stays null until Connect first succeeds, and the destructor then returns early because no
    // signals were subscribed.
    GDBusConnection* Bus = nullptr;
    guint ActionSubscription = 0;
    guint ClosedSubscription = 0;
    // The names of this application's notifications by the service's id.
    std::map<std::uint32_t, std::string> Names;
    std::function<void(const std::string& Name)> OnClick;

    // The state is destroyed once the service object is gone and any NotifyEnded that locked it
    // has returned; unsubscribing here stops the signal handlers, which hold a raw pointer to this
    // state.
    ~TNotificationState()
    {
        if (Bus == nullptr)
            return;
        g_dbus_connection_signal_unsubscribe(Bus, ActionSubscription);
        g_dbus_connection_signal_unsubscribe(Bus, ClosedSubscription);
        g_object_unref(Bus);
    }
};

// One Notify call under way; it is created in Present and freed in NotifyEnded, and holds the
// state weakly so a late reply finds it gone instead of freed.
struct TNotifyRequest {
    std::weak_ptr<TNotificationState> State;
    std::string Name;
    std::function<void(bool Shown)> OnPresented;
};

void ActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* Parameters,
                   gpointer Data)
{
    auto& State = *static_cast<TNotificationState*>(Data);
    guint32 Id = 0;
    const gchar* Action = nullptr;
    g_variant_get(Parameters, "(u&s)", &Id, &Action);
    // Ids missing from Names (other applications' notifications, or ones already closed) are
    // ignored, as is any action but the default.
    const auto Found = State.Names.find(Id);
    if (Found == State.Names.end() || g_strcmp0(Action, DefaultAction) != 0)
        return;
    // The name is copied before the handler runs, so the handler may change Names without leaving
    // a dangling reference.
    const std::string Name = Found->second;
    if (State.OnClick)
        State.OnClick(Name);
}

void NotificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* Parameters, gpointer Data)
{
    auto& State = *static_cast<TNotificationState*>(Data);
    guint32 Id = 0, Reason = 0;
    g_variant_get(Parameters, "(uu)", &Id, &Reason);
    // The close reason is not used, and erasing an unknown id does nothing.
    State.Names.erase(Id);
}

guint SubscribeSignal(TNotificationState& State, const char* Signal, GDBusSignalCallback Callback)
{
    // Matches the service's name, interface, member and path, with any first argument; the state
    // is passed without a destroy notify, so it must outlive the subscription.
    return g_dbus_connection_signal_subscribe(State.Bus, ServiceName, ServiceInterface, Signal, ServicePath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, Callback, &State, nullptr);
}

void NotifyEnded(GObject* Source, GAsyncResult* Result, gpointer Data)
{
    // Each request is answered exactly once: false when the call failed or waited past
    // NotifyTimeoutMs, true otherwise.
    const std::unique_ptr<TNotifyRequest> Request(static_cast<TNotifyRequest*>(Data));
    GVariant* Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(Source), Result, nullptr);
    if (Reply != nullptr) {
        guint32 Id = 0;
        g_variant_get(Reply, "(u)", &Id);
        g_variant_unref(Reply);
        // The id is recorded only while the state still exists.
        if (const auto State = Request->State.lock())
            State->Names[Id] = Request->Name;
    }
    Request->OnPresented(Reply != nullptr);
}

class TDesktopNotifications final : public INotifications {
public:
    void Present(const std::string& Name, const std::string& Title, const std::string& Body,
                 std::function<void(bool Shown)> OnPresented) override
    {
        if (!Connect()) {
            OnPresented(false);
            return;
        }
        // Actions go as key and label pairs, here one pair, with a null end for the string array.
        const gchar* Actions[] = {DefaultAction, "", nullptr};
        GVariantBuilder Hints;
        g_variant_builder_init(&Hints, G_VARIANT_TYPE("a{sv}"));
        // The parameters are the app name, 0 to replace no earlier notification, no icon, summary,
        // body, actions, empty hints and -1 for the server's default expiry.
        GVariant* Parameters = g_variant_new("(susss^asa{sv}i)", g_get_application_name(), 0u, "", Title.c_str(),
                                             Body.c_str(), Actions, &Hints, -1);
        g_dbus_connection_call(FState->Bus, ServiceName, ServicePath, ServiceInterface, "Notify", Parameters,
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, NotifyTimeoutMs, nullptr,
                               NotifyEnded, new TNotifyRequest{FState, Name, std::move(OnPresented)});
    }

    void SetOnClick(std::function<void(const std::string& Name)> Handler) override
    {
        FState->OnClick = std::move(Handler);
    }

private:
    // The session bus with the service's signals watched; false without a bus.
    bool Connect()
    {
        if (FState->Bus != nullptr)
            return true;
        // A failure here is not kept, so each later Present tries to connect again.
        FState->Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (FState->Bus == nullptr)
            return false;
        FState->ActionSubscription = SubscribeSignal(*FState, "ActionInvoked", ActionInvoked);
        FState->ClosedSubscription = SubscribeSignal(*FState, "NotificationClosed", NotificationClosed);
        return true;
    }

    // Shared so that requests under way can hold it weakly.
    std::shared_ptr<TNotificationState> FState = std::make_shared<TNotificationState>();
};

} // namespace

std::unique_ptr<INotifications> CreateDesktopNotifications()
{
    return std::make_unique<TDesktopNotifications>();
}

} // namespace Tarnwick::Platform
