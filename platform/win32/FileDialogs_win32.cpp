// The common item dialogs (IFileOpenDialog, IFileSaveDialog) as the file
// dialogs of the Windows runtime. A dialog is shown from the message loop
// after the call has returned; its own modal loop keeps the app's messages
// flowing while it is open.
#include "platform/FileDialogs.h"

#include "platform/win32/UiThread_win32.h"
#include "shared/text/Utf8.h"

#include <array>
#include <memory>

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;

enum class TDialogKind : std::size_t { Open, Save, Folder, Count };

// What outlives the service while a dialog is open: whether the service is
// still there, and the dialog of each kind that is open.
struct TDialogsState {
    bool Alive = true;
    std::array<IFileDialog*, static_cast<std::size_t>(TDialogKind::Count)> Open{};
};

template <typename T> struct TComRelease {
    void operator()(T* Object) const { Object->Release(); }
};
template <typename T> using TComOwned = std::unique_ptr<T, TComRelease<T>>;

// The flags of a dialog of a kind, in place of the system's defaults (which
// would make the open dialog refuse a name that does not exist): none for
// opening, only the overwrite prompt when asked for saving, and a folder pick
// that gives an existing folder of the file system.
FILEOPENDIALOGOPTIONS DialogFlags(TDialogKind Kind, bool OverwritePrompt)
{
    switch (Kind) {
    case TDialogKind::Save:
        return OverwritePrompt ? static_cast<FILEOPENDIALOGOPTIONS>(FOS_OVERWRITEPROMPT) : 0;
    case TDialogKind::Folder:
        return FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    default:
        return 0;
    }
}

// The dialog of a kind, set up from the options; nothing when the system
// cannot create it.
TComOwned<IFileDialog> NewFileDialog(TDialogKind Kind, const TFileDialogOptions& Options)
{
    IFileDialog* Dialog = nullptr;
    const CLSID& Class = Kind == TDialogKind::Save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    if (FAILED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&Dialog))))
        return nullptr;
    TComOwned<IFileDialog> Owned(Dialog);
    Dialog->SetOptions(DialogFlags(Kind, Options.OverwritePrompt));
    if (!Options.Title.empty())
        Dialog->SetTitle(ToWide(Options.Title).c_str());
    if (!Options.FileName.empty())
        Dialog->SetFileName(ToWide(Options.FileName).c_str());
    if (!Options.FileTypes.empty()) {
        std::vector<std::wstring> Texts;
        for (const TFileType& Type : Options.FileTypes) {
            Texts.push_back(ToWide(Type.Name));
            Texts.push_back(ToWide(Type.Mask));
        }
        std::vector<COMDLG_FILTERSPEC> Specs;
        for (std::size_t Index = 0; Index < Texts.size(); Index += 2)
            Specs.push_back({Texts[Index].c_str(), Texts[Index + 1].c_str()});
        Dialog->SetFileTypes(static_cast<UINT>(Specs.size()), Specs.data());
    }
    return Owned;
}

// The file system path of the dialog's choice, when it was not cancelled.
std::optional<std::string> ShowDialog(IFileDialog& Dialog)
{
    if (FAILED(Dialog.Show(GetActiveWindow())))
        return std::nullopt;
    IShellItem* Item = nullptr;
    if (FAILED(Dialog.GetResult(&Item)))
        return std::nullopt;
    TComOwned<IShellItem> OwnedItem(Item);
    wchar_t* Path = nullptr;
    if (FAILED(Item->GetDisplayName(SIGDN_FILESYSPATH, &Path)))
        return std::nullopt;
    std::string Result = FromWide(Path);
    CoTaskMemFree(Path);
    return Result;
}

class TWin32FileDialogs final : public IFileDialogs {
public:
    ~TWin32FileDialogs() override
    {
        FState->Alive = false;
        for (IFileDialog* Dialog : FState->Open)
            if (Dialog != nullptr)
                Dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    }

    bool OpenFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Start(TDialogKind::Open, Options, std::move(OnClosed));
    }
    bool SaveFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) override
    {
        return Start(TDialogKind::Save, Options, std::move(OnClosed));
    }
    bool SelectFolder(const std::string& Title, TFileDialogClosed OnClosed) override
    {
        TFileDialogOptions Options;
        Options.Title = Title;
        return Start(TDialogKind::Folder, Options, std::move(OnClosed));
    }

private:
    bool Start(TDialogKind Kind, const TFileDialogOptions& Options, TFileDialogClosed OnClosed)
    {
        IFileDialog*& Slot = FState->Open[static_cast<std::size_t>(Kind)];
        if (Slot != nullptr)
            return false;
        TComOwned<IFileDialog> Dialog = NewFileDialog(Kind, Options);
        if (!Dialog) {
            Win32::PostToUiThread([OnClosed = std::move(OnClosed)] { OnClosed(std::nullopt); });
            return true;
        }
        Slot = Dialog.get();
        Win32::PostToUiThread([State = FState, Kind, Dialog = std::shared_ptr<IFileDialog>(Dialog.release(),
                                                                                          TComRelease<IFileDialog>()),
                               OnClosed = std::move(OnClosed)] {
            std::optional<std::string> Path = ShowDialog(*Dialog);
            if (!State->Alive)
                return;
            State->Open[static_cast<std::size_t>(Kind)] = nullptr;
            OnClosed(std::move(Path));
        });
        return true;
    }

    std::shared_ptr<TDialogsState> FState = std::make_shared<TDialogsState>();
};

} // namespace

std::unique_ptr<IFileDialogs> CreateFileDialogs()
{
    // The dialogs are COM objects of the user-interface thread's apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Win32::BindUiThread();
    return std::make_unique<TWin32FileDialogs>();
}

} // namespace Tarnwick::Platform
