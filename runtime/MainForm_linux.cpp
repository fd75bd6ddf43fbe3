/*
 * Builds the main window on GTK. The constructor creates the bridge module and the browser view,
 * and wires the view's web messages, its title changes and the module's services and close request
 * back to this form. It then reads size, border, state and order from the App section of the
 * project INI and sets the view's start page. A window close runs the delete-event handler, which
 * asks FormCloseQuery. The page answers later through ExternalModuleAppCloseRequest, which sets
 * FCanClose and closes the window again from an idle callback. FormClose frees the module, then
 * the view, and runs both on an allowed close and in the destructor.
 */
#include "runtime/MainForm.h"

#include "platform/Dialogs.h"
#include "platform/gtk/Application.h"
#include "runtime/ExeZipLoader.h"
#include "runtime/WindowSizes.h"

namespace Tarnwick::Runtime {
namespace {

constexpr const char* Section = "App";
// The payload entry whose bytes become the view's WebviewJavascript.
constexpr const char* PageScriptEntry = "twk-webviewjs";
// Run in the page at each close request made while the document has the bridge; the page answers
// through the bridge's close call.
constexpr const char* CloseQueryScript = "twk.events.onCloseQuery();";

// The numbers WindowBorder takes in the INI; any other number falls to the sizeable default in
// ApplyStyle.
enum TBorderStyle { bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5 };

// A limit of 0 means none.
int LimitOr(int value, int none)
{
    // Zero and negative values both mean none: MinWidth 0 becomes 1, MaxWidth 0 becomes
    // NoLargestSize, and MaxWidth 800 stays 800.
    return value > 0 ? value : none;
}

// The largest size a window may have on X (its sizes are 16-bit): the
// stand-in for "no largest size".
constexpr int NoLargestSize = 32767;

// A GDK window exists only once the widget is realized; before that this does nothing, which is
// why bsDialog calls it from the realize signal.
void SetWindowFunctions(GtkWidget* widget, GdkWMFunction functions)
{
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_functions(window, functions);
}

} // namespace

// FStartup is held by reference, so the startup state must outlive the form.
TMainForm::TMainForm(const TStartupState& startup) : FStartup(startup)
{
    FormCreate();
}

TMainForm::~TMainForm()
{
    // FormClose may already have run from the delete-event handler; resetting an empty unique_ptr
    // again does nothing.
    FormClose();
}

void TMainForm::FormCreate()
{
    const auto& ini = FStartup.ProjectINI;
    FCanClose = false;
    FBrowserExternalModule = std::make_unique<Shared::TBrowserExternalModule>();
    FBrowserExternalModule->SetExeZip(&FStartup.ExeZip);

    FBrowserForm = std::make_unique<Shared::TBrowserForm>();
    // The view's widget is the window's only child, so it fills the window.
    gtk_container_add(GTK_CONTAINER(Window()), static_cast<GtkWidget*>(FBrowserForm->Widget()));
    Shared::TBrowserForm& view = *FBrowserForm;
    view.ExeZip = &FStartup.ExeZip;
    view.IsRuntime = true;
    view.AppDirName = FStartup.AppDirName;
    view.HandleRequests = true;
    view.RuntimeAppID = FStartup.AppID;
    view.WithExternal = true;
    // Each of these three flags is false when its key is missing.
    view.AllowDebug = ini.ReadBool(Section, "AllowDebug", false);
    view.AllowZoom = ini.ReadBool(Section, "AllowZoom", false);
    view.AllowContextMenu = ini.ReadBool(Section, "AllowContextMenu", false);

    Shared::TEdgeBrowser& browser = view.EdgeBrowser();
    // Page messages go to the bridge module both as JSON and as a plain string.
    browser.OnWebMessageReceived = [this](Shared::TEdgeBrowser&, Shared::TWebMessageReceivedEventArgs& args) {
        FBrowserExternalModule->EdgeBrowserWebMessageReceived(args.WebMessageAsJson, args.WebMessageAsString);
    };
    browser.OnDocumentTitleChanged = [this](Shared::TEdgeBrowser& sender, const std::string& title) {
        EdgeBrowserDocumentTitleChanged(sender, title);
    };

    FBrowserExternalModule->SetHost(this);
    // The module gets raw pointers, so FShell and FNotifications must stay alive while it exists.
    FBrowserExternalModule->Services().Set<Platform::IShell>(FShell.get());
    FBrowserExternalModule->Services().Set<Platform::INotifications>(FNotifications.get());
    FNotifications->SetOnClick(
        [this](const std::string& name) { FBrowserExternalModule->RaisePageEvent("onNotificationClick", name); });
    FBrowserExternalModule->SetProjectINI(&ini);
    FBrowserExternalModule->SetOnAppCloseRequest(
        [this](Shared::TBrowserExternalModule& sender) { ExternalModuleAppCloseRequest(sender); });

    Shared::TMemoryStream pageScript;
    FStartup.ExeZip.ExtractToStream(PageScriptEntry, pageScript);
    // The bytes are copied by length, so zero bytes inside the script are kept.
    view.WebviewJavascript.assign(reinterpret_cast<const char*>(pageScript.Data()), pageScript.Size());

    // Both the caption and the application name start as AppName; a page title may later replace
    // the caption.
    SetCaption(FStartup.AppName);
    g_set_application_name(FStartup.AppName.c_str());
    ApplyGeometry();
    ApplyStyle();
    view.StartPageURL = StartPage();

    // The handler always returns TRUE, which stops GTK's own handling of the close. When the close
    // is allowed, it frees the bridge and view, hides the window and ends the application itself.
    g_signal_connect(Window(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         auto* form = static_cast<TMainForm*>(self);
                         if (!form->FormCloseQuery())
                             return TRUE;
                         form->FormClose();
                         gtk_widget_hide(GTK_WIDGET(form->Window()));
                         Platform::TApplication::Terminate();
                         return TRUE;
                     }),
                     this);
}

void TMainForm::ApplyGeometry()
{
    const auto& ini = FStartup.ProjectINI;
    GtkWindow* window = Window();
    // Width and Height default to TWindowSizes' own values, while the four limits default to 0,
    // meaning none.
    TWindowSizes read;
    read.Width = ini.ReadInteger(Section, "Width", read.Width);
    read.Height = ini.ReadInteger(Section, "Height", read.Height);
    read.MinWidth = ini.ReadInteger(Section, "MinWidth", 0);
    read.MinHeight = ini.ReadInteger(Section, "MinHeight", 0);
    read.MaxWidth = ini.ReadInteger(Section, "MaxWidth", 0);
    read.MaxHeight = ini.ReadInteger(Section, "MaxHeight", 0);
    // The sizes are fitted to the primary monitor's work area.
    const GdkRectangle area = Platform::PrimaryWorkArea();
    const TWindowSizes sizes = FitWindowSizes(read, area.width, area.height);
    // Top and Left (default 50) give way to the placement rule below either
    // way, so they never move the window.
    gtk_window_set_default_size(window, sizes.Width, sizes.Height);
    // The struct is zero-filled because only the min and max fields are used, as the hint flags
    // passed below say.
    GdkGeometry limits{};
    limits.min_width = LimitOr(sizes.MinWidth, 1);
    limits.min_height = LimitOr(sizes.MinHeight, 1);
    limits.max_width = LimitOr(sizes.MaxWidth, NoLargestSize);
    limits.max_height = LimitOr(sizes.MaxHeight, NoLargestSize);
    gtk_window_set_geometry_hints(window, nullptr, &limits,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    // Centred on the desktop, or where the window manager puts new windows.
    gtk_window_set_position(window,
                            ini.ReadInteger(Section, "WindowPosition", 0) == 0 ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
}

void TMainForm::ApplyStyle()
{
    const auto& ini = FStartup.ProjectINI;
    GtkWindow* window = Window();
    // Full screen here is an undecorated, maximized window, and the module is told it starts in
    // full screen.
    if (ini.ReadInteger(Section, "WindowStyle", 0) == 1) {
        gtk_window_set_decorated(window, FALSE);
        gtk_window_maximize(window);
        FBrowserExternalModule->SetInFullscreen(true);
    } else {
        // A missing key reads as bsSizeable, which falls to the default case.
        switch (ini.ReadInteger(Section, "WindowBorder", bsSizeable)) {
        case bsNone:
            gtk_window_set_decorated(window, FALSE);
            break;
        case bsSingle:
            gtk_window_set_resizable(window, FALSE);
            break;
        case bsDialog:
            gtk_window_set_resizable(window, FALSE);
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
            // Once the window is realized, the window manager may only move and close it, so it
            // offers no resize, minimize or maximize.
            g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                                 SetWindowFunctions(widget, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                             }),
                             nullptr);
            break;
        case bsToolWindow:
            gtk_window_set_resizable(window, FALSE);
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
            break;
        case bsSizeToolWin:
            // Unlike bsToolWindow, this style stays resizable.
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
            break;
        default:
            break; // sizeable
        }
        // WindowState counts only outside full screen.
        if (ini.ReadInteger(Section, "WindowState", 0) == 1)
            gtk_window_maximize(window);
    }
    // WindowOrder is applied in both branches.
    if (ini.ReadInteger(Section, "WindowOrder", 0) == 1)
        gtk_window_set_keep_above(window, TRUE);
}

std::string TMainForm::StartPage() const
{
    // A new-window launch opens Arguments[1] instead of the app's index page.
    if (FStartup.IsNewWindowLaunch())
        return FStartup.Arguments[1];
    return "file:///" + FStartup.AppIndexHtml;
}

void TMainForm::Show()
{
    gtk_widget_show(GTK_WIDGET(Window()));
}

bool TMainForm::FormCloseQuery()
{
    // A document without the bridge (a web page, the engine's error page,
    // about:blank) cannot answer the handshake: the window closes.
    if (!FBrowserForm || !FBrowserForm->EdgeBrowser().DocumentHasBridge())
        return true;
    // The flag is read before the script is sent, so the first close request answers false. The
    // page's close call then sets the flag and closes the window a second time, and that request
    // passes.
    const bool canClose = FCanClose;
    if (FBrowserForm)
        FBrowserForm->EdgeBrowser().ExecuteScript(CloseQueryScript);
    return canClose;
}

void TMainForm::FormClose()
{
    // After this, the view is null, so PostWebMessageAsJson, ExecuteScript and FocusBrowserHost
    // skip the view.
    FBrowserExternalModule.reset();
    FBrowserForm.reset();
}

void TMainForm::EdgeBrowserDocumentTitleChanged(Shared::TEdgeBrowser&, const std::string& ADocumentTitle)
{
    // An untitled page (the engine's error page too) keeps the app's name.
    if (FStartup.ProjectINI.ReadBool(Section, "DynamicAppTitle", false))
        SetCaption(ADocumentTitle.empty() ? FStartup.AppName : ADocumentTitle);
}

void TMainForm::ExternalModuleAppCloseRequest(Shared::TBrowserExternalModule&)
{
    // The flag is set before the close, so the delete-event this triggers finds FormCloseQuery
    // answering true.
    FCanClose = true;
    // Closed from the main loop: this runs inside the web view's own message
    // callback, which must not see the web view freed under it.
    g_idle_add(
        +[](gpointer window) -> gboolean {
            gtk_window_close(GTK_WINDOW(window));
            // The idle callback runs only once.
            return G_SOURCE_REMOVE;
        },
        Window());
}

void TMainForm::PostWebMessageAsJson(const std::string& json)
{
    if (FBrowserForm)
        FBrowserForm->EdgeBrowser().PostWebMessageAsJson(json);
}

void TMainForm::ExecuteScript(const std::string& script)
{
    if (FBrowserForm)
        FBrowserForm->EdgeBrowser().ExecuteScript(script);
}

void TMainForm::ShowRuntimeOnlyMessage(const std::string& text)
{
    // A plain OK box, captioned with the app name.
    Platform::ShowMessageDialog(text, Platform::TMsgDlgType::mtCustom, {Platform::TMsgDlgBtn::mbOK}, {},
                                FStartup.AppName);
}

void TMainForm::FocusBrowserHost()
{
    // The window is raised first, then keyboard focus goes to the web view.
    gtk_window_present(Window());
    if (FBrowserForm)
        FBrowserForm->EdgeBrowser().SetFocus();
}

} // namespace Tarnwick::Runtime
