// Feeds any text to the bridge dispatcher as a web message from a page, with
// and without an archive attached: no crash, and every reply it posts is JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/BrowserExternalModule.h"
#include "shared/Json.h"
#include "shared/ZipReader.h"

using namespace Tarnwick::Shared;

namespace {

class TCheckingHost final : public IBridgeHost {
public:
    void PostWebMessageAsJson(const std::string& json) override
    {
        rapidjson::Document reply;
        reply.Parse(json.c_str(), json.size());
        if (reply.HasParseError() || !reply.IsObject())
            __builtin_trap();
    }
    void ExecuteScript(const std::string&) override {}
    void ShowRuntimeOnlyMessage(const std::string&) override {}
    void FocusBrowserHost() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TZipReader archive;
    TCheckingHost host;
    TBrowserExternalModule module;
    module.SetHost(&host);
    module.SetExeZip(size % 2 ? &archive : nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    module.EdgeBrowserWebMessageReceived(text, text);
    return 0;
}
