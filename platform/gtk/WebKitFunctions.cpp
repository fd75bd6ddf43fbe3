// The run-time binder of WebKitGTK's functions (dlopen / dlsym).
#include "platform/gtk/WebKitFunctions.h"

#include <dlfcn.h>

#include "shared/system/SysUtils.h"

namespace Tarnwick::Platform {

TEngine Engine;

bool BindEngineLibrary()
{
    // Handle is set only by a complete bind, so later calls return at once without opening the
    // library again.
    if (Engine.Handle)
        return true;
    // A missing or unloadable library returns false and leaves Engine unbound, so the next call
    // tries again.
    void* handle = dlopen(Shared::TSysUtils::EngineLibraryPath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return false;
    // Filled locally, so a symbol missing partway through leaves Engine all null.
    TEngine bound;
#define TWK_ENGINE_BIND(name)                                                                                          \
    bound.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                            \
    if (!bound.name) {                                                                                                 \
        dlclose(handle);                                                                                               \
        return false;                                                                                                  \
    }
    TWK_ENGINE_FUNCTIONS(TWK_ENGINE_BIND)
#undef TWK_ENGINE_BIND
    bound.Handle = handle;
    // Published only after every listed function has resolved.
    Engine = bound;
    return true;
}

} // namespace Tarnwick::Platform
