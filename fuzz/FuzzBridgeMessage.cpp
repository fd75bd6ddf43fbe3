// Feeds page texts to the script bridge along the whole path of a web
// message: the plain-string form taken from the raw text, then the
// dispatcher, with or without an archive attached. The first byte says how
// the rest is used:
//   bit 0 clear: the rest is the raw text of a message;
//   bit 0 set:   the rest is the "data" of a call to the function that the
//                second byte picks from the function table, so that every
//                handler and the argument readers meet any data;
//   bit 1:       an archive is attached (a packaged app) or not;
//   bit 2 (with bit 0): the data holds every member of the function's row,
//                each given a value the bridge must refuse or take as it
//                is (a NUL or a lone surrogate in a path, an object, an
//                array, a number, ...), picked by one byte of the rest each.
// Besides not crashing: every reply is a JSON object answering the call's
// identifier, the argument readers keep their rules on every member, and no
// service is handed a path or an argument holding a NUL or text that is not
// valid UTF-8.
//
// Handlers act on the machine. They run here with a host that only records
// (no windows), inside a private folder (see PrivateFolder), and a close
// request only counts. The file dialogs, which need a desktop, are stood in
// for by one whose every dialog is cancelled at once; the menus and the tray
// icon by ones that keep the items they are given, so that the menu item
// JSON meets any text; the shell, the key store, the notifications and the
// window by ones that check what they are given and answer at once (a
// fuzzer must not start programs or write the user's settings).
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
#include "platform/KeyStore.h"
#include "platform/Menus.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/WebView.h"
#include "shared/bridge/BridgeFunctions.h"
#include "shared/bridge/BridgeWindow.h"
#include "shared/bridge/BrowserExternalModule.h"
#include "shared/bridge/MenuItems.h"
#include "shared/payload/ZipReader.h"
#include "shared/settings/AppSettings.h"
#include "shared/settings/IniFile.h"
#include "shared/text/Json.h"
#include "shared/text/Utf8.h"
#include "tests/unit/BridgeTestSupport.h"

using namespace Tarnwick::Shared;
using Tarnwick::Fuzz::Check;

namespace {

constexpr std::string_view CallUuid = "fuzz-call";

// What the system is handed as a path, an argument or a text: whole (no
// NUL to cut it short) and valid UTF-8.
void CheckSystemText(std::string_view text)
{
    Check(text.find('\0') == std::string_view::npos && Utf8::IsValid(text));
}

class TCancelledDialogs final : public Tarnwick::Platform::IFileDialogs {
public:
    using TOptions = Tarnwick::Platform::TFileDialogOptions;
    using TClosed = Tarnwick::Platform::TFileDialogClosed;

    bool OpenFile(const TOptions& options, TClosed OnClosed) override
    {
        CheckSystemText(options.FileName);
        return Cancel(OnClosed);
    }
    bool SaveFile(const TOptions& options, TClosed OnClosed) override
    {
        CheckSystemText(options.FileName);
        return Cancel(OnClosed);
    }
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

class TCheckingShell final : public Tarnwick::Platform::IShell {
public:
    void Execute(const std::string& filePath, const std::string& arguments) override
    {
        CheckSystemText(filePath);
        CheckSystemText(arguments);
    }
    void Explore(const std::string& filePath, std::function<void(std::string)> onEnded) override
    {
        CheckSystemText(filePath);
        onEnded("");
    }
    void Command(const std::string& commandLine, const std::string& workingDir, bool,
                 std::function<void(std::string, std::string)> onEnded) override
    {
        CheckSystemText(commandLine);
        CheckSystemText(workingDir);
        onEnded("", "");
    }
    std::vector<std::string> WindowCaptions() override { return {}; }
    void ExitWindows(Tarnwick::Platform::TExitWindowsKind, std::function<void(std::string)> onEnded) override
    {
        onEnded("refused");
    }
};

class TCheckingKeyStore final : public Tarnwick::Platform::IKeyStore {
public:
    bool WriteValue(std::string_view key, std::string_view name, std::string_view value) override
    {
        Check(Utf8::IsValid(value));
        return Valid(key) && Valid(name);
    }
    std::optional<std::string> ReadValue(std::string_view key, std::string_view name) override
    {
        return Valid(key) && Valid(name) ? std::optional<std::string>("v") : std::nullopt;
    }
    bool ValueExists(std::string_view key, std::string_view name) override { return Valid(key) && Valid(name); }
    bool DeleteValue(std::string_view key, std::string_view name) override { return Valid(key) && Valid(name); }
    bool KeyExists(std::string_view key) override { return Valid(key); }
    bool DeleteKey(std::string_view key) override { return Valid(key); }

private:
    // A key or a value name: required, so never empty.
    static bool Valid(std::string_view text)
    {
        Check(!text.empty() && Utf8::IsValid(text));
        return true;
    }
};

class TCheckingNotifications final : public Tarnwick::Platform::INotifications {
public:
    void Present(const std::string& name, const std::string& title, const std::string& body,
                 std::function<void(bool)> onPresented) override
    {
        Check(Utf8::IsValid(name) && Utf8::IsValid(title) && Utf8::IsValid(body));
        onPresented(false);
    }
    void SetOnClick(std::function<void(const std::string&)>) override {}
};

class TCheckingWindow final : public IBridgeWindow {
public:
    void EnterFullscreen() override {}
    void ExitFullscreen(TBridgeWindowBorder) override {}
    std::vector<std::string> Args() const override { return {"app"}; }
    void Navigate(const std::string& url) override { Check(!url.empty() && Utf8::IsValid(url)); }
    bool StaysOnTop() const override { return false; }
    void SetStaysOnTop(bool) override {}
    TBridgeWindowState State() const override { return TBridgeWindowState::Normal; }
    void SetState(TBridgeWindowState) override {}
    void Show() override {}
    void Hide() override {}
    void BringToFront() override {}
    std::string Title() const override { return "Fuzz"; }
    void SetTitle(const std::string& title) override { Check(Utf8::IsValid(title)); }
    double Zoom() const override { return 1; }
    void SetZoom(double) override {}
    TBridgeWindowRect Bounds() const override { return {0, 0, 800, 600}; }
    void SetBounds(const TBridgeWindowRect&) override {}
    TBridgeWindowBorder Border() const override { return TBridgeWindowBorder::Sizeable; }
    void SetBorder(TBridgeWindowBorder) override {}
};

// The web view the module is attached to: every reply it posts must be a
// well-formed reply to the call.
class TCheckingView final : public Tarnwick::Test::TNullWebView {
public:
    // The identifier every reply must carry; nothing when the message is raw.
    std::optional<std::string> ExpectedUuid;

    void PostJson(std::string json) override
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
    void RunPageScript(const std::string&) override {}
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

enum class TReader { Text, Boolean, Path };

bool ReaderRefuses(const TJsonValue& data, std::string_view name, TReader reader)
{
    try {
        if (reader == TReader::Boolean)
            ReadBoolArg(data, name, false);
        else if (reader == TReader::Path)
            ReadPathTextArg(data, name);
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
        const bool invalidText = value.IsString() && !Utf8::IsValid({value.GetString(), value.GetStringLength()});
        if (value.IsObject() || value.IsArray() || invalidText) {
            Check(ReaderRefuses(data, name, TReader::Text) && ReaderRefuses(data, name, TReader::Boolean) &&
                  ReaderRefuses(data, name, TReader::Path));
            continue;
        }
        const bool holdsNul = value.IsString() && std::string_view(value.GetString(), value.GetStringLength())
                                                          .find('\0') != std::string_view::npos;
        Check(ReaderRefuses(data, name, TReader::Path) == holdsNul);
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

// Values a page may give where the bridge expects text: some to refuse by
// name, some to take as they are.
constexpr std::string_view HostileValues[] = {
    R"("a\u0000b")",   R"("np\u0000")",      R"("\ud800")",   R"("a\udc00b")",  R"("\ud83d\ude00")",
    R"({"p": "x"})",    R"(["x"])",            "12",             "-0.5e3",          "true",
    "null",             R"("")",               R"("x.txt")",     R"("sub/\u00e9")", R"("\\ud800")",
    R"("*")",           R"("[{\"id\": 1, \"caption\": \"c\", \"image\": \"a\\u0000\"}]")",
};

// The data of a call to Function: each member of its row with the value a
// byte of Picks chooses.
std::string HostileData(const TBridgeFunction& function, std::string_view picks)
{
    std::string data = "{";
    std::size_t index = 0;
    for (const std::string_view member : function.Members) {
        if (member.empty())
            break;
        const unsigned char pick = index < picks.size() ? static_cast<unsigned char>(picks[index]) : 0;
        data += (index++ > 0 ? ", \"" : "\"") + std::string(member) + "\": ";
        data += HostileValues[pick % std::size(HostileValues)];
    }
    return data + "}";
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
    const bool hostile = (data[0] & 4) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    TCheckingView host;
    std::string text;
    if (asCall) {
        const TBridgeFunction& function = *FindBridgeFunction(functions[data[1] % functions.size()].Id);
        const std::string dataText = hostile ? HostileData(function, rest) : std::string(rest);
        text = CallMessage(function.Id, dataText);
        host.ExpectedUuid = std::string(CallUuid);
        CheckArgumentReaders(dataText);
    } else {
        text = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    }

    int closeRequests = 0;
    TCancelledDialogs dialogs;
    TBrowserExternalModule module;
    module.Attach(host);
    module.SetOnRuntimeOnlyMessage([](const std::string& text) { Check(text.rfind("Calls to twk.", 0) == 0); });
    module.Services().Set<Tarnwick::Platform::IFileDialogs>(&dialogs);
    TKeptMainMenu mainMenu;
    TKeptTrayIcon trayIcon;
    module.Services().Set<Tarnwick::Platform::IMainMenu>(&mainMenu);
    module.Services().Set<Tarnwick::Platform::ITrayIcon>(&trayIcon);
    TCheckingShell shell;
    TCheckingKeyStore keyStore;
    TCheckingNotifications notifications;
    TCheckingWindow window;
    module.Services().Set<Tarnwick::Platform::IShell>(&shell);
    module.Services().Set<Tarnwick::Platform::IKeyStore>(&keyStore);
    module.Services().Set<Tarnwick::Platform::INotifications>(&notifications);
    module.Services().Set<IBridgeWindow>(&window);
    module.SetAppFiles(attached ? &archive : nullptr);
    static const TAppSettings settings = TAppSettings::Read(ProjectIni());
    module.SetSettings(&settings);
    // Relative paths of file and folder calls land in the private folder.
    static const std::string appFolder = Tarnwick::Fuzz::PrivateFolder().string() + "/";
    module.SetAppFolder(appFolder);
    module.SetOnAppCloseRequest([&closeRequests](TBrowserExternalModule&) { ++closeRequests; });
    // The plain-string form of a message is read without recursion.
    if (WebMessageStringValue(text))
        Check(text.find('"') != std::string::npos);
    // As the web view hands a message over.
    host.OnMessage(text);
    Check(closeRequests <= 1);
    return 0;
}
