// System utilities (TSysUtils): folders, shell, elevation, engine checks.
#pragma once

#include <string>

namespace Tarnwick::Shared {

// Operating-system services the runtime needs outside the web view. Every
// folder path returned ends with a path delimiter.
class TSysUtils {
public:
    TSysUtils() = delete;

    // The user's local application-data folder.
    static std::string GetLocalAppDataDirPath();

    // True when the web engine can run: the runtime's engine helper library
    // exists at `EdgeLoaderDllPath` and the engine reports its version.
    static bool CheckEdgeIsInstalled(const std::string& EdgeLoaderDllPath);

    // Starts `FilePath` elevated with `Params` and waits for it to end while
    // the user interface keeps processing events. The program's exit code,
    // or 0 when it could not be started.
    static int ShellExecAsAdminAndWait(void* AHandle, const std::string& FilePath, const std::string& Params);

    // Deletes the folder with all its content; true when it is gone.
    static bool DeleteDirectory(const std::string& DirPath);

    // Starts a program with arguments, or opens a document with its default
    // application; returns at once. True when it was started.
    static bool ShellExec(const std::string& FilePath, const std::string& Arguments);

    // The version of the web engine, empty when it cannot be loaded.
    static std::string GetEngineVersion();
    // The web engine library the runtime binds at run time.
    static std::string EngineLibraryPath();
};

} // namespace Tarnwick::Shared
