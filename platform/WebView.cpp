// The engine-neutral part of the web view, shared by its implementations.
#include "platform/WebView.h"

namespace Tarnwick::Platform {

std::string AppDocumentScript(std::string_view Protocol, std::string_view Script)
{
    std::string Guarded = "if (window.location.protocol === '";
    Guarded += Protocol;
    Guarded += "') { ";
    Guarded += Script;
    Guarded += " }";
    return Guarded;
}

} // namespace Tarnwick::Platform
