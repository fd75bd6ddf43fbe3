// The application object and message loop on GTK 3.
#include "platform/Application.h"

#include <memory>

#include <gtk/gtk.h>

namespace Tarnwick::Platform {
namespace {
bool ToolkitReady = false;
}

bool TApplication::Initialize(int& argc, char**& argv)
{
    if (!ToolkitReady)
        ToolkitReady = gtk_init_check(&argc, &argv);
    return ToolkitReady;
}

bool TApplication::Initialized()
{
    return ToolkitReady;
}

void TApplication::Run()
{
    gtk_main();
}

void TApplication::Terminate()
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void TApplication::ProcessMessages()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void TApplication::Queue(std::function<void()> work)
{
    using TWork = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            (*static_cast<TWork*>(data))();
            return G_SOURCE_REMOVE;
        },
        new TWork(std::move(work)), +[](gpointer data) { delete static_cast<TWork*>(data); });
}

void TApplication::SetIdentity(const std::string& name)
{
    g_set_prgname(name.c_str());
    gdk_set_program_class(name.c_str());
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str()))
        gtk_window_set_default_icon_name(name.c_str());
}

void TApplication::SetTitle(const std::string& title)
{
    g_set_application_name(title.c_str());
}

} // namespace Tarnwick::Platform
