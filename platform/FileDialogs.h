// The system's file and folder dialogs, as the bridge's dialogs.* calls use
// them. Implemented by the toolkit layer; every dialog is modal to the app's
// active window and is shown without waiting: the message loop runs on while
// it is open and the outcome comes through a callback when it closes.
// Files: platform/gtk/FileDialogs_gtk.cpp, platform/win32/FileDialogs_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// One entry of a dialog's type list: a display name and one file mask.
struct TFileType {
    std::string Name;
    std::string Mask; // e.g. "*.txt", matched without regard to case
};

struct TFileDialogOptions {
    std::string Title;
    std::string FileName;             // shown in the name box when the dialog opens
    std::vector<TFileType> FileTypes; // empty: no type filter
    bool OverwritePrompt = false;     // save dialog: ask before replacing a file
};

// Called once when the dialog closes: the chosen full path, or nothing when
// it was cancelled.
using TFileDialogClosed = std::function<void(std::optional<std::string> Path)>;

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;

    // Each shows its dialog and returns at once. False when a dialog of the
    // same kind is open already: that one stays as it is, nothing is shown
    // and OnClosed is never called. A dialog still open when the service is
    // destroyed goes with it, without calling OnClosed.
    virtual bool OpenFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) = 0;
    virtual bool SaveFile(const TFileDialogOptions& Options, TFileDialogClosed OnClosed) = 0;
    // Picks an existing folder; the path comes as the toolkit gives it.
    virtual bool SelectFolder(const std::string& Title, TFileDialogClosed OnClosed) = 0;
};

// The toolkit's file dialogs.
std::unique_ptr<IFileDialogs> CreateFileDialogs();

} // namespace Tarnwick::Platform
