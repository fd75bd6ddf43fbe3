// The start-up loader: payload, configuration, per-user folders, engine options, password gate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "shared/exe/ExeUtils.h"
#include "shared/payload/FolderFiles.h"
#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"
#include "shared/settings/AppRules.h"
#include "shared/settings/AppSettings.h"
#include "shared/settings/IniFile.h"

namespace Tarnwick::Runtime {

// Process-wide state of start-up: written once before the message loop,
// only read afterwards.
struct TStartupState {
    std::unique_ptr<Shared::TExeUtils> ExeUtils;
    std::shared_ptr<const Shared::TFileView> Payload; // a view of the executable, not a copy
    Shared::TZipReader PayloadArchive;
    // The project folder of an app run unpacked by `twk-pack run`: set only
    // when the executable carries no payload.
    std::unique_ptr<Shared::TFolderFiles> ProjectFiles;
    // Set when the project's configuration changed: the process then ends
    // with the exit code that has `twk-pack run` start it again.
    bool RestartRequested = false;
    Shared::TMemIniFile ProjectINI;
    Shared::TAppSettings Settings; // section App of ProjectINI, read once
    std::string AppID;
    std::string AppName;
    std::string AppDirName;
    std::string AppIndexHtml;
    std::string LocalDataDirPath;
    std::string WebViewDataDirPath;
    std::string EngineLoaderPath;
    Platform::TEngineOptions EngineOptions; // what the web view's engine starts with
    std::vector<std::string> Arguments; // the command line without the program
    // The first argument equals the app ID exactly and a running instance of
    // the app proved that it started this process (a new window of it).
    bool InternalLaunch = false;
    // What this start-up created in the per-user folder, in creation order:
    // the only things a declined or failed install takes away again.
    std::vector<std::string> CreatedPaths;

    // Where the app's files come from: the payload, or the project folder.
    const Shared::IAppFiles& AppFiles() const
    {
        return ProjectFiles ? static_cast<const Shared::IAppFiles&>(*ProjectFiles) : PayloadArchive;
    }
    bool RunsUnpacked() const { return ProjectFiles != nullptr; }
    bool IsInternalLaunch() const { return InternalLaunch; }
    // An internal launch with exactly the app ID and a URL: a new window.
    bool IsNewWindowLaunch() const { return InternalLaunch && Arguments.size() == 2; }
    void Release();
};

TStartupState& Startup();

// Runs every step from opening the payload to the password gate. Every way
// out ends the process with exit code 0 (see EndProcess).
void RunStartupLoader(int argc, char** argv);

// Releases the process-wide state and ends the process with exit code 0
// (an app run unpacked whose configuration changed: the restart code).
[[noreturn]] void EndProcess();

// Removes what this start-up created in the per-user folder, newest first:
// files, and folders that are empty by then. Anything else there stays.
void RemoveCreatedPaths(const TStartupState& s);

// The default extra arguments of the web engine.
extern const char* const DefaultWebviewArguments;

// An app ID names a folder and a lock: it must be one plain path component.
using Shared::IsUsableAppID;

} // namespace Tarnwick::Runtime
