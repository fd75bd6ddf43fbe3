// The system's file and folder dialogs, as the bridge's dialogs.* calls use
// them. Implemented by the toolkit layer; every dialog is modal to the main
// window and keeps the message loop running while it is open.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// One entry of a dialog's type list: a display name and one file mask.
struct TFileType {
    std::string Name;
    std::string Mask; // e.g. "*.txt"
};

struct TFileDialogOptions {
    std::string Title;
    std::string FileName;             // shown in the name box when the dialog opens
    std::vector<TFileType> FileTypes; // empty: no type filter
    bool OverwritePrompt = false;     // save dialog: ask before replacing a file
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;

    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> OpenFile(const TFileDialogOptions& Options) = 0;
    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> SaveFile(const TFileDialogOptions& Options) = 0;
    // The chosen existing folder's full path, or nothing when cancelled.
    virtual std::optional<std::string> SelectFolder(const std::string& Title) = 0;
};

} // namespace Tarnwick::Platform
