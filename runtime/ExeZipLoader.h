#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared/AppRules.h"
#include "shared/ExeUtils.h"
#include "shared/IniFile.h"
#include "shared/MemoryStream.h"
#include "shared/ZipReader.h"

namespace Tarnwick::Runtime {

// Process-wide state of start-up: written once before the message loop,
// only read afterwards.
struct TStartupState {
    std::unique_ptr<Shared::TExeUtils> ExeUtils;
    std::shared_ptr<const Shared::TFileView> Payload; // a view of the executable, not a copy
    Shared::TZipReader ExeZip;
    Shared::TMemIniFile ProjectINI;
    std::string AppID;
    std::string AppName;
    std::string AppDirName;
    std::string AppIndexHtml;
    std::string LocalDataDirPath;
    std::string WebViewDataDirPath;
    std::string WebView2LoaderPath;
    std::vector<std::string> Arguments; // the command line without the program

    // The first argument equals the app ID exactly.
    bool IsInternalLaunch() const { return !Arguments.empty() && Arguments[0] == AppID; }
    void Release();
};

TStartupState& Startup();

// Runs every step from opening the payload to the password gate. Every way
// out ends the process with exit code 0 (see EndProcess).
void RunStartupLoader(int argc, char** argv);

// Releases the process-wide state and ends the process with exit code 0.
[[noreturn]] void EndProcess();

// The default extra arguments of the web engine.
extern const char* const DefaultWebviewArguments;

// An app ID names a folder and a lock: it must be one plain path component.
using Shared::IsUsableAppID;

} // namespace Tarnwick::Runtime
