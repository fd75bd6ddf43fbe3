// Feeds page texts to the script bridge along the whole path of a web
// message: the plain-string form taken from the raw text, then the
// dispatcher, with or without an archive attached. The first byte says how
// the rest is used:
//   bit 0 clear: the rest is the raw text of a message;
//   bit 0 set:   the rest is the "data" of a call to the function that the
//                second byte picks from the function table, so that every
//                handler and the argument readers meet any data;
//   bit 1:       an archive is attached (a packaged app) or not.
// Besides not crashing: every reply is a JSON object answering the call's
// identifier, and the argument readers keep their rules on every member.
//
// Handlers act on the machine. They run here with a host that only records
// (no windows), inside a private folder (see PrivateFolder), and a close
// request only counts. The file dialogs, which need a desktop, are stood in
// for by one whose every dialog is cancelled at once; the menus and the tray
// icon by ones that keep the items they are given, so that the menu item
// JSON meets any text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileDialogs.h"
#include "platform/Menus.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/AppSettings.h"
#include "shared/IniFile.h"
#include "shared/Json.h"
#include "shared/ZipReader.h"
#include "shared/bridge/MenuItems.h"

using namespace Tarnwick::Shared;
using Tarnwick::Fuzz::Check;

namespace {

constexpr std::string_view CallUuid = "fuzz-call";

class TCancelledDialogs final : public Tarnwick::Platform::IFileDialogs {
public:
    using TOptions = Tarnwick::Platform::TFileDialogOptions;
    using TClosed = Tarnwick::Platform::TFileDialogClosed;

    bool OpenFile(const TOptions&, TClosed OnClosed) override { return Cancel(OnClosed); }
    bool SaveFile(const TOptions&, TClosed OnClosed) override { return Cancel(OnClosed); }
    bool SelectFolder(const std::string&, TClosed OnClosed) override { return Cancel(OnClosed); }

private:
    static bool Cancel(const TClosed& OnClosed)
    {
        OnClosed(std::nullopt);
        return true;
    }
};

// A menu that keeps its items; every place the bridge updates must exist.
template <typename TMenu> class TKeptMenu : public TMenu {
public:
    void SetItems(const std::vector<Tarnwick::Platform::TMenuItem>& Items) override { FItems = Items; }
    void UpdateItem(std::span<const std::size_t> Path, const Tarnwick::Platform::TMenuItem& Item) override
    {
        Bridge::ReplaceMenuItemAt(FItems, Path, Item);
    }
    void SetOnItemClick(std::function<void(std::int32_t)>) override {}
    void CheckImage(std::span<const std::uint8_t>) const override {}

private:
    std::vector<Tarnwick::Platform::TMenuItem> FItems;
};

class TKeptMainMenu final : public TKeptMenu<Tarnwick::Platform::IMainMenu> {
public:
    void AttachToMainWindow() override {}
};

class TKeptTrayIcon final : public TKeptMenu<Tarnwick::Platform::ITrayIcon> {
public:
    void Show() override { FVisible = true; }
    void Hide() override { FVisible = false; }
    bool Visible() const override { return FVisible; }
    void SetOnIconClick(std::function<void()>) override {}

private:
    bool FVisible = false;
};

class TCheckingHost final : public IBridgeHost {
public:
    // The identifier every reply must carry; nothing when the message is raw.
    std::optional<std::string> ExpectedUuid;

    void PostWebMessageAsJson(const std::string& json) override
    {
        TJsonDocument reply;
        reply.Parse(json.c_str(), json.size());
        Check(!reply.HasParseError() && reply.IsObject());
        const auto uuid = reply.FindMember("uuid");
        Check(uuid != reply.MemberEnd() && uuid->value.IsString());
        Check(!ExpectedUuid || *ExpectedUuid == std::string_view(uuid->value.GetString(),
                                                                 uuid->value.GetStringLength()));
        const auto success = reply.FindMember("success");
        Check(success != reply.MemberEnd() && success->value.IsBool());
        Check(reply.HasMember("result"));
    }
    void ExecuteScript(const std::string&) override {}
    void ShowRuntimeOnlyMessage(const std::string& text) override
    {
        Check(text.rfind("Calls to twk.", 0) == 0);
    }
    void FocusBrowserHost() override {}
};

const TMemIniFile& ProjectIni()
{
    static const TMemIniFile ini = [] {
        TMemIniFile loaded;
        loaded.SetText("[App]\nID=org.example.fuzz\nName=Fuzz\nDirName=www\nWindowBorder=2\n");
        return loaded;
    }();
    return ini;
}

// The first member named Name, which the readers take.
const TJsonValue* FirstMember(const TJsonValue& data, const TJsonValue& name)
{
    const auto found = std::find_if(data.MemberBegin(), data.MemberEnd(),
                                    [&](const auto& member) { return member.name == name; });
    return &found->value;
}

bool ReaderRefuses(const TJsonValue& data, std::string_view name, bool boolean)
{
    try {
        if (boolean)
            ReadBoolArg(data, name, false);
        else
            ReadStringArg(data, name, "");
    } catch (const EBridgeMessageError&) {
        return true;
    }
    return false;
}

// Reads every member of Data with both readers and checks their rules.
void CheckArgumentReaders(std::string_view dataText)
{
    TJsonDocument data;
    if (!ParseBridgeJson(dataText, data) || !data.IsObject())
        return;
    constexpr std::string_view Default = "\x01 default";
    for (const auto& member : data.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        const TJsonValue& value = *FirstMember(data, member.name);
        if (value.IsObject() || value.IsArray()) {
            Check(ReaderRefuses(data, name, false) && ReaderRefuses(data, name, true));
            continue;
        }
        const std::string text = ReadStringArg(data, name, Default);
        const bool yes = ReadBoolArg(data, name, true);
        const bool no = ReadBoolArg(data, name, false);
        if (value.IsNull())
            Check(text == Default && yes && !no);
        else if (value.IsBool())
            Check(text == JsonBool(value.GetBool()) && yes == value.GetBool() &&
                  no == value.GetBool());
        else
            Check(text == std::string_view(value.GetString(), value.GetStringLength()) &&
                  ((text != "true" && text != "false") || yes == no));
    }
}

std::string CallMessage(std::int32_t id, std::string_view dataText)
{
    return "{\"id\": " + std::to_string(id) + ", \"uuid\": \"" + std::string(CallUuid) +
           "\", \"data\": " + std::string(dataText) + "}";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Tarnwick::Fuzz::PrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<TBrowserExternalModule::TFunctionInfo> functions = TBrowserExternalModule::Functions();
    static TZipReader archive;
    if (size < 2)
        return 0;
    const bool asCall = (data[0] & 1) != 0;
    const bool attached = (data[0] & 2) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    TCheckingHost host;
    std::string text;
    if (asCall) {
        text = CallMessage(functions[data[1] % functions.size()].Id, rest);
        host.ExpectedUuid = std::string(CallUuid);
        CheckArgumentReaders(rest);
    } else {
        text = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    }

    int closeRequests = 0;
    TCancelledDialogs dialogs;
    TBrowserExternalModule module;
    module.SetHost(&host);
    module.Services().Set<Tarnwick::Platform::IFileDialogs>(&dialogs);
    TKeptMainMenu mainMenu;
    TKeptTrayIcon trayIcon;
    module.Services().Set<Tarnwick::Platform::IMainMenu>(&mainMenu);
    module.Services().Set<Tarnwick::Platform::ITrayIcon>(&trayIcon);
    module.SetExeZip(attached ? &archive : nullptr);
    static const TAppSettings settings = TAppSettings::Read(ProjectIni());
    module.SetSettings(&settings);
    // Relative paths of file and folder calls land in the private folder.
    static const std::string appFolder = Tarnwick::Fuzz::PrivateFolder().string() + "/";
    module.SetAppFolder(appFolder);
    module.SetOnAppCloseRequest([&closeRequests](TBrowserExternalModule&) { ++closeRequests; });
    // As the web view hands a message over: its plain-string form first.
    const std::optional<std::string> asString = WebMessageStringValue(text);
    if (asString)
        Check(text.find('"') != std::string::npos);
    module.EdgeBrowserWebMessageReceived(text, asString);
    Check(closeRequests <= 1);
    return 0;
}
