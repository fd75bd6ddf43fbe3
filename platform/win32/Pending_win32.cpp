// Stand-ins for the parts of the Windows layer that are not built yet: the
// web view over the engine and the bridge's desktop services. The web view
// fails its creation as "engine missing" (the window stays empty); the
// services answer nothing. Each goes as soon as its real part is linked.
#include <windows.h>
#undef ExitWindows // a macro of the system headers, a method of IShell

#include "platform/FileDialogs.h"
#include "platform/KeyStore.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "shared/BrowserForm.h"
#include "shared/EdgeEx.h"

#if TWK_PENDING_WEBVIEW
namespace Tarnwick::Shared {
namespace {

// Reported by every CreateWebView, both as LastErrorCode and to OnCreateWebViewCompleted.
constexpr HRESULT_T EngineMissing = static_cast<HRESULT_T>(0x80070002u); // the engine's files are not found

} // namespace

// The web view's host window: an empty child of the main window.
struct TEdgeBrowser::TImpl {
    // The window that Widget returns and that SetParent moves.
    HWND Host = nullptr;
    // The last recorded HRESULT; S_OK_T until something is recorded.
    HRESULT_T LastError = S_OK_T;
};

TEdgeBrowser::TEdgeBrowser(TEngineOptions options) : FEngineOptions(std::move(options)), FImpl(std::make_unique<TImpl>())
{
    // Created under HWND_MESSAGE so a window exists before there is a parent; SetParent or
    // PlaceWebView moves it later.
    FImpl->Host = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
}

TEdgeBrowser::~TEdgeBrowser()
{
    if (FImpl->Host)
        DestroyWindow(FImpl->Host);
}

void* TEdgeBrowser::Widget() const { return FImpl->Host; }
void TEdgeBrowser::SetParent(void* parentContainer) { ::SetParent(FImpl->Host, static_cast<HWND>(parentContainer)); }
// Negative HRESULTs are failures, so any zero or positive result counts as success.
bool TEdgeBrowser::RecordHResult(HRESULT_T result)
{
    FImpl->LastError = result;
    return result >= 0;
}
HRESULT_T TEdgeBrowser::LastErrorCode() const { return FImpl->LastError; }
// The state and error are set before the callback, so a handler that reads LastErrorCode sees
// EngineMissing.
void TEdgeBrowser::CreateWebView()
{
    FBrowserControlState = TBrowserControlState::Failed;
    RecordHResult(EngineMissing);
    if (OnCreateWebViewCompleted)
        OnCreateWebViewCompleted(*this, EngineMissing);
}
// Repeats the same failure, callback included.
void TEdgeBrowser::ReinitializeWebView() { CreateWebView(); }
void TEdgeBrowser::InitializeWebView() {}
void TEdgeBrowser::CloseWebView() {}
bool TEdgeBrowser::WebViewCreated() const { return false; }
bool TEdgeBrowser::Navigate(const std::string&) { return false; }
bool TEdgeBrowser::NavigateToString(const std::string&) { return false; }
void TEdgeBrowser::GoBack() {}
void TEdgeBrowser::GoForward() {}
void TEdgeBrowser::Refresh() {}
void TEdgeBrowser::Stop() {}
void TEdgeBrowser::ExecuteScript(const std::string&) {}
bool TEdgeBrowser::DocumentHasBridge() const { return false; }
void TEdgeBrowser::PostWebMessageAsJson(const std::string&) {}
void TEdgeBrowser::SetFocus() {}
void TEdgeBrowser::AddScriptToExecuteOnDocumentCreated(const std::string&) {}
void TEdgeBrowser::AddWebResourceRequestedFilter(const std::string&, int) {}
void TEdgeBrowser::RemoveWebResourceRequestedFilter(const std::string&, int) {}
std::string TEdgeBrowser::DocumentTitle() const { return {}; }
std::string TEdgeBrowser::LocationURL() const { return {}; }
std::string TEdgeBrowser::BrowserVersionInfo() const { return {}; }
bool TEdgeBrowser::CanGoBack() const { return false; }
bool TEdgeBrowser::CanGoForward() const { return false; }
// Always reports the unscaled zoom of 1.0; SetZoomFactor changes nothing.
double TEdgeBrowser::ZoomFactor() const { return 1.0; }
void TEdgeBrowser::SetZoomFactor(double) {}
// Only stores the ratio; no window is resized.
void TEdgeBrowser::SetSizeRatio(double value) { FSizeRatio = value; }
// Always throws, and every settings setter below goes through it.
void TEdgeBrowser::RequireSettings() const { throw EEdgeError("WebView2 not instantiated", E_FAIL_T); }
void TEdgeBrowser::SetScriptEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetStatusBarEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetWebMessageEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetBuiltInErrorPageEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetZoomControlEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetDevToolsEnabled(bool) { RequireSettings(); }
// False whatever SetDevToolsEnabled was asked, since that call throws.
bool TEdgeBrowser::DevToolsEnabled() const { return false; }
void TEdgeBrowser::SetDefaultContextMenusEnabled(bool) { RequireSettings(); }
void TEdgeBrowser::SetDefaultScriptDialogsEnabled(bool) { RequireSettings(); }

// The browser view's window: the web view's host fills it.
struct TBrowserForm::TWidgets {
    HWND Form = nullptr;
};

TBrowserForm::TBrowserForm(TEngineOptions engineOptions) : FWidgets(std::make_unique<TWidgets>())
{
    // Also created under HWND_MESSAGE; WS_CLIPCHILDREN keeps the form from painting over the host
    // placed inside it.
    FWidgets->Form = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                     HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Runs once the form window exists, so Widget returns a window throughout.
    FormCreate(std::move(engineOptions));
}

TBrowserForm::~TBrowserForm()
{
    // The browser and its host go first; destroying the form would otherwise destroy the host as
    // its child and leave the browser holding a dead handle.
    FEdgeBrowser.reset();
    DestroyWindow(FWidgets->Form);
}

void* TBrowserForm::Widget() const { return FWidgets->Form; }
bool TBrowserForm::ProgressBarVisible() const { return false; }
// Makes the given window a child of the form.
void TBrowserForm::PlaceWebView(void* widget) { ::SetParent(static_cast<HWND>(widget), FWidgets->Form); }
void TBrowserForm::HideProgressBar() {}
// Brings the form's top-level window to the foreground; the web view itself gets no focus.
void TBrowserForm::FocusHost() { SetForegroundWindow(GetAncestor(FWidgets->Form, GA_ROOT)); }

} // namespace Tarnwick::Shared
#endif

#if TWK_PENDING_SERVICES
namespace Tarnwick::Platform {
namespace {

class TNoKeyStore final : public IKeyStore {
public:
    // Every write and delete reports failure, and nothing reads back or exists.
    bool WriteValue(std::string_view, std::string_view, std::string_view) override { return false; }
    std::optional<std::string> ReadValue(std::string_view, std::string_view) override { return std::nullopt; }
    bool ValueExists(std::string_view, std::string_view) override { return false; }
    bool DeleteValue(std::string_view, std::string_view) override { return false; }
    bool KeyExists(std::string_view) override { return false; }
    bool DeleteKey(std::string_view) override { return false; }
};

class TNoFileDialogs final : public IFileDialogs {
public:
    // False: no dialog opens and the callback is never called.
    bool OpenFile(const TFileDialogOptions&, TFileDialogClosed) override { return false; }
    bool SaveFile(const TFileDialogOptions&, TFileDialogClosed) override { return false; }
    bool SelectFolder(const std::string&, TFileDialogClosed) override { return false; }
};

class TNoShell final : public IShell {
public:
    void Execute(const std::string&, const std::string&) override {}
    void Explore(const std::string&) override {}
    // OnEnded is called at once with an empty output, so a caller waiting on it still sees an end.
    void Command(const std::string&, const std::string&, bool, std::function<void(std::string)> OnEnded) override
    {
        if (OnEnded)
            OnEnded({});
    }
    std::vector<std::string> WindowCaptions() override { return {}; }
    void ExitWindows(TExitWindowsKind) override {}
};

class TNoNotifications final : public INotifications {
public:
    // Reports "not shown" synchronously, inside Present.
    void Present(const std::string&, const std::string&, const std::string&,
                 std::function<void(bool)> OnPresented) override
    {
        if (OnPresented)
            OnPresented(false);
    }
    void SetOnClick(std::function<void(const std::string&)>) override {}
};

} // namespace

std::unique_ptr<IKeyStore> OpenUserKeyStore() { return std::make_unique<TNoKeyStore>(); }
std::unique_ptr<IFileDialogs> CreateFileDialogs() { return std::make_unique<TNoFileDialogs>(); }
std::unique_ptr<IShell> CreateSystemShell() { return std::make_unique<TNoShell>(); }
// Gives an object whose notifications are never shown.
std::unique_ptr<INotifications> CreateDesktopNotifications() { return std::make_unique<TNoNotifications>(); }

} // namespace Tarnwick::Platform
#endif
