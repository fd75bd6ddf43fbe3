#include "platform/gtk/Application.h"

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

} // namespace Tarnwick::Platform
