// Bridge handler of the base64 namespace (base64.*).

#include "shared/bridge/BridgeHandlers.h"
#include "shared/bridge/PathArgs.h"

#include "shared/text/Base64.h"
#include "shared/system/PageFiles.h"

namespace Tarnwick::Shared::Bridge {

// Decodes contents and writes the bytes to filePath. The text is decoded
// before anything is touched, so text that is not Base64 leaves no folder and
// no file behind.
void Base64DecodeToFile(TBridgeCall& Call, TBridgeApp& App)
{
    const std::optional<std::string> Path = RequiredPath(Call, App, "filePath");
    if (!Path)
        return;
    try {
        const std::vector<std::uint8_t> Bytes = DecodeBase64(Call.ReadStringArg("contents", ""));
        CreateFileFolders(*Path);
        WriteWholeFile(*Path, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
    } catch (const std::runtime_error& Error) {
        PostErrorFailure(Call, Error);
        return;
    }
    Call.PostSuccess(JsonBool(true));
}

} // namespace Tarnwick::Shared::Bridge
