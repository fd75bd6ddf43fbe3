// The engine-neutral part of the web view control: its last error code,
// which engine callbacks on other threads may write.
#include "shared/EdgeEx.h"

namespace Tarnwick::Shared {

std::string AppDocumentScript(std::string_view Protocol, std::string_view Script)
{
    std::string Guarded = "if (window.location.protocol === '";
    Guarded += Protocol;
    Guarded += "') { ";
    Guarded += Script;
    Guarded += " }";
    return Guarded;
}

bool TEdgeBrowser::RecordHResult(HRESULT_T result)
{
    std::lock_guard<std::mutex> lock(FCritSec);
    FLastErrorCode = result;
    return result >= 0;
}

HRESULT_T TEdgeBrowser::LastErrorCode() const
{
    std::lock_guard<std::mutex> lock(FCritSec);
    return FLastErrorCode;
}

} // namespace Tarnwick::Shared
