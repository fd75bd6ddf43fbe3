// Owning pointers to GObject instances: the reference is dropped with the pointer.
#pragma once

#include <glib-object.h>

#include <memory>

namespace Tarnwick::Platform {

struct TGObjectUnref {
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
template <typename T> using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

} // namespace Tarnwick::Platform
