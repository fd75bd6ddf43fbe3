// System utilities (TSysUtils): folders, shell, elevation, engine checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Shared {

// Operating-system services the runtime needs outside the web view. Every
// folder path returned ends with a path delimiter.
class TSysUtils {
public:
    TSysUtils() = delete;

    // The user's local application-data folder.
    static std::string GetLocalAppDataDirPath();
    // The user's roaming application-data folder ($XDG_CONFIG_HOME, else
    // ~/.config on Linux).
    static std::string GetUserAppDataDirPath();
    // The user's documents and desktop folders (the XDG user folders on
    // Linux; without a setting, the home folder and ~/Desktop).
    static std::string GetUserDocumentsDirPath();
    static std::string GetUserDesktopDirPath();
    // The system's folder for temporary files.
    static std::string GetTempDirPath();

    // True when the web engine can run: the runtime's engine helper library
    // exists at `EdgeLoaderDllPath` and the engine reports its version.
    static bool CheckEdgeIsInstalled(const std::string& EdgeLoaderDllPath);

    // Starts `FilePath` elevated with `Params` and waits for it to end while
    // the user interface keeps processing events. The program's exit code,
    // or 0 when it could not be started.
    static int ShellExecAsAdminAndWait(void* AHandle, const std::string& FilePath, const std::string& Params);

    // Deletes the folder with all its content, links inside it removed, not
    // followed; true when it is gone. False for anything but a folder.
    static bool DeleteDirectory(const std::string& DirPath);

    // Starts a program with arguments, or opens a document with its default
    // application; returns at once. True when it was started.
    static bool ShellExec(const std::string& FilePath, const std::string& Arguments);

    // The kinds of network adapter GetMacAddresses tells apart.
    enum class TAdapterKind { Ethernet, Wireless, Other };

    // One entry per network adapter with a non-zero hardware address, in the
    // system's order: List is cleared, then filled with MacAddressEntry texts.
    static void GetMacAddresses(std::vector<std::string>& List);

    // "E", "W" or "U" for Ethernet, wireless or other, a comma, and the first
    // six bytes of the hardware address as upper-case hexadecimal pairs
    // separated by colons ("E,00:1A:2B:3C:4D:5E"); empty when the six bytes
    // are all zero.
    static std::string MacAddressEntry(TAdapterKind Kind, const std::array<std::uint8_t, 6>& Address);

    // Sets (replacing any value) or removes a variable of this process's
    // environment, which the programs it starts inherit. Names and values are
    // UTF-8. Windows keeps no empty variables: an empty value removes it there.
    // (Not named like the Windows functions, which are macros there.)
    static void SetEnvVariable(const std::string& Name, const std::string& Value);
    static void UnsetEnvVariable(const std::string& Name);

    // The version of the web engine, empty when it cannot be loaded.
    static std::string GetEngineVersion();
    // The web engine library the runtime binds at run time.
    static std::string EngineLibraryPath();
};

} // namespace Tarnwick::Shared
