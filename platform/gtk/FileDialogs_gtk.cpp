// The file and folder dialogs on GTK 3: GtkFileChooserNative, which uses the
// desktop portal where one runs and GTK's own chooser elsewhere. Each dialog
// is modal on the app's active window and answers through its "response"
// signal, so the main loop goes on while it is open.
#include "platform/FileDialogs.h"

#include <array>
#include <cctype>
#include <utility>

#include <gtk/gtk.h>

#include "platform/gtk/Form.h"

namespace Tarnwick::Platform {
namespace {

enum TDialogKind : std::size_t { dkOpen, dkSave, dkFolder, dkCount };

constexpr GtkFileChooserAction KindActions[dkCount] = {
    GTK_FILE_CHOOSER_ACTION_OPEN, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER};
// The accept button's label; nullptr: the toolkit's own ("Open", "Save").
constexpr const char* KindAcceptLabels[dkCount] = {nullptr, nullptr, "_Select"};

// The owner of a new dialog: the app's active window, else its visible main
// window (a window of ours that belongs to no other).
GtkWindow* OwnerWindow()
{
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    GtkWindow* main = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        if (gtk_window_is_active(window) && !active)
            active = window;
        if (!main && !gtk_window_get_transient_for(window) &&
            gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(window)), NativeStyleClass))
            main = window;
    }
    g_list_free(toplevels);
    return active ? active : main;
}

// A glob that matches Mask without regard to case: every letter becomes a
// bracket of its two cases. "*.*" matches every name, as users of such masks
// expect (also names without a dot).
std::string CaseInsensitiveGlob(const std::string& Mask)
{
    if (Mask == "*.*")
        return "*";
    std::string Glob;
    for (const char Character : Mask) {
        const auto Byte = static_cast<unsigned char>(Character);
        if (std::isalpha(Byte) && Byte < 0x80) {
            Glob += '[';
            Glob += static_cast<char>(std::tolower(Byte));
            Glob += static_cast<char>(std::toupper(Byte));
            Glob += ']';
        } else {
            Glob += Character;
        }
    }
    return Glob;
}

void AddFileTypes(GtkFileChooser* Chooser, const std::vector<TFileType>& FileTypes)
{
    for (const TFileType& Type : FileTypes) {
        GtkFileFilter* Filter = gtk_file_filter_new();
        gtk_file_filter_set_name(Filter, Type.Name.c_str());
        if (!Type.Mask.empty())
            gtk_file_filter_add_pattern(Filter, CaseInsensitiveGlob(Type.Mask).c_str());
        gtk_file_chooser_add_filter(Chooser, Filter); // takes the floating reference
    }
}

// The proposed name: a full path selects that file (in its folder); a bare
// name fills the save dialog's name box.
void ProposeFileName(GtkFileChooser* Chooser, GtkFileChooserAction Action, const std::string& FileName)
{
    if (FileName.empty())
        return;
    if (g_path_is_absolute(FileName.c_str())) {
        if (Action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar* Folder = g_path_get_dirname(FileName.c_str());
            gchar* Name = g_path_get_basename(FileName.c_str());
            gtk_file_chooser_set_current_folder(Chooser, Folder);
            gtk_file_chooser_set_current_name(Chooser, Name);
            g_free(Name);
            g_free(Folder);
        } else {
            gtk_file_chooser_set_filename(Chooser, FileName.c_str());
        }
    } else if (Action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_name(Chooser, FileName.c_str());
    }
}

class TFileDialogs final : public IFileDialogs {
public:
    TFileDialogs() = default;
    TFileDialogs(const TFileDialogs&) = delete;
    TFileDialogs& operator=(const TFileDialogs&) = delete;

    ~TFileDialogs() override
    {
        for (TOpenDialog& Open : FOpen)
            Close(Open);
    }

    bool OpenFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Show(dkOpen, Options, std::move(OnClosed));
    }

    bool SaveFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Show(dkSave, Options, std::move(OnClosed));
    }

    bool SelectFolder(const std::string& Title, TFileDialogClosed OnClosed) override
    {
        TFileDialogOptions Options;
        Options.Title = Title;
        return Show(dkFolder, Options, std::move(OnClosed));
    }

private:
    struct TOpenDialog {
        GtkFileChooserNative* Dialog = nullptr;
        gulong ResponseHandler = 0;
        TFileDialogClosed OnClosed;
    };

    bool Show(TDialogKind Kind, const TFileDialogOptions& Options, TFileDialogClosed OnClosed)
    {
        TOpenDialog& Open = FOpen[Kind];
        if (Open.Dialog)
            return false;
        const GtkFileChooserAction Action = KindActions[Kind];
        Open.Dialog = gtk_file_chooser_native_new(Options.Title.c_str(), OwnerWindow(), Action,
                                                  KindAcceptLabels[Kind], nullptr);
        GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Open.Dialog);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(Open.Dialog), TRUE);
        gtk_file_chooser_set_local_only(Chooser, TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(Chooser, Options.OverwritePrompt);
        AddFileTypes(Chooser, Options.FileTypes);
        // The toolkit's chooser would open on its list of recent files, where
        // no folder can be picked: the folder chooser starts at home.
        if (Action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)
            gtk_file_chooser_set_current_folder(Chooser, g_get_home_dir());
        ProposeFileName(Chooser, Action, Options.FileName);
        Open.OnClosed = std::move(OnClosed);
        Open.ResponseHandler = g_signal_connect(Open.Dialog, "response", G_CALLBACK(OnResponse), &Open);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(Open.Dialog));
        return true;
    }

    static void OnResponse(GtkNativeDialog* Dialog, gint Response, gpointer Data)
    {
        auto& Open = *static_cast<TOpenDialog*>(Data);
        std::optional<std::string> Path;
        if (Response == GTK_RESPONSE_ACCEPT) {
            if (gchar* Name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(Dialog))) {
                Path = Name;
                g_free(Name);
            }
        }
        // Closed first, so that the page may open the same dialog again from
        // the reply on.
        TFileDialogClosed OnClosed = std::move(Open.OnClosed);
        Close(Open);
        OnClosed(std::move(Path));
    }

    static void Close(TOpenDialog& Open)
    {
        if (!Open.Dialog)
            return;
        GtkFileChooserNative* Dialog = std::exchange(Open.Dialog, nullptr);
        g_signal_handler_disconnect(Dialog, std::exchange(Open.ResponseHandler, 0));
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(Dialog));
        g_object_unref(Dialog);
        Open.OnClosed = nullptr;
    }

    std::array<TOpenDialog, dkCount> FOpen;
};

} // namespace

std::unique_ptr<IFileDialogs> CreateFileDialogs()
{
    return std::make_unique<TFileDialogs>();
}

} // namespace Tarnwick::Platform
