// System utilities (TSysUtils): folders, shell, elevation, engine checks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/system/Drawing.h"

namespace Tarnwick::Shared {

// The web engine's library the Linux runtime binds at run time (dlopen): not
// a link-time dependency, so tools that list what the runtime needs name it.
inline constexpr const char* LinuxEngineLibrary = "libwebkit2gtk-4.1.so.0";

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
    // The user's folder for downloads (the XDG download folder on Linux;
    // without a setting ~/Downloads where it exists, else the home folder).
    static std::string GetUserDownloadsDirPath();
    // The system's folder for temporary files.
    static std::string GetTempDirPath();

    // True when the web engine can run: the runtime's engine helper library
    // exists at `EngineLoaderPath` and the engine reports its version.
    static bool CheckEngineIsInstalled(const std::string& EngineLoaderPath);

    // Starts `FilePath` elevated with `Params`, its window hidden, and waits
    // for it to end while the user interface keeps processing events; the
    // wait also stops when the application is told to end. The program's
    // exit code, or 0 when it could not be started or the user declined the
    // elevation.
    static int ShellExecAsAdminAndWait(void* AHandle, const std::string& FilePath, const std::string& Params);

    // Deletes the folder with all its content, links inside it removed, not
    // followed; true when it is gone. False for anything but a folder.
    static bool DeleteDirectory(const std::string& DirPath);

    // Starts a program with arguments, or opens a document with its default
    // application ("open", owned by the active window); returns at once. True
    // when it was started.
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

    // ---- further operations: files and folders (SysUtilsFiles.cpp) --------

    // The parent folder of the fully expanded Path, with a trailing delimiter.
    static std::string GetParentDirPath(const std::string& Path);
    // FileName when absolute, else BaseDir joined with it; dot segments removed.
    static std::string ExpandFileNameRelBaseDir(const std::string& FileName, const std::string& BaseDir);
    // Copies one file (replacing the target) or a folder with everything in
    // it (target folders created); true when all was copied. (Not named like
    // the Windows function CopyFile, which is a macro there.)
    static bool CopySingleFile(const std::string& FromPath, const std::string& ToPath);
    static bool CopyDirectory(const std::string& FromDirPath, const std::string& ToDirPath);
    // FileList is cleared; when RootDir is a folder, the full paths of the
    // folders directly inside it matching FileMask (only with IncludeDirs),
    // then of the files directly inside it matching, each group by name.
    // "*.*" matches every name, as on Windows.
    static void GetDirectoryFiles(const std::string& RootDir, bool IncludeDirs, std::vector<std::string>& FileList,
                                  const std::string& FileMask);
    // The number of folders directly inside DirPath; 0 when it does not exist.
    static int GetSubdirectoriesCount(const std::string& DirPath);
    // The size of the first entry matching FilePath (its name may hold "*"
    // and "?"); a folder counts 0; -1 when nothing matches.
    static std::int64_t GetSizeOfFile(const std::string& FilePath);
    // The sizes of what GetDirectoryFiles lists for DirPath with "*.*", added.
    static std::int64_t GetSizeOfDir(const std::string& DirPath, bool IncludeSubdirs);
    // True when both files exist and were last written at the same moment.
    static bool FilesHaveSameDateTime(const std::string& File1Path, const std::string& File2Path);
    // Whether the file system could hold a file of this name: no component
    // longer than the system allows or holding a character names cannot hold.
    static bool IsValidFilePath(const std::string& FileName);
    // Rewrites the file without a leading UTF-8 byte-order mark, if it has one.
    static void RemoveUTFBoomFromFile(const std::string& FilePath);
    // "1.5 KB": above 2^30 in GB, above 2^20 in MB, above 1024 in KB, else in
    // bytes; at most two decimals, the locale's decimal separator.
    static std::string FormatByteSize(std::int64_t Bytes);

    // ---- further operations of the desktop (SysUtils_linux.cpp,
    // SysUtils_win32.cpp; the folders in SysUtilsFolders_win32.cpp) ----------

    // Where add-on programs are installed (the program files folder on
    // Windows), and where the system keeps its own applications (the Windows
    // folder's "SystemApps", the desktop entries' folder on Linux).
    static std::string GetProgramFilesDirPath();
    static std::string GetSystemAppsDirPath();
    // The computer's name, empty when the system cannot tell; the signed-in
    // user's login name, "Unknown" when the system cannot tell.
    static std::string GetComputerNetName();
    static std::string GetUserFromWindows();
    // Opens the document (or starts the program) with no arguments.
    static bool ShellOpen(const std::string& FilePath);
    // Starts the running executable anew, then calls Terminate; false (and
    // no Terminate) when it could not be started.
    static bool RestartApplication(const std::function<void()>& Terminate);
    // Opens the image in the system's paint program where the system folder
    // has one (Windows), else in the desktop's default application for its
    // type (Linux); false when neither is there or it could not be started.
    static bool EditWithMSPaint(const std::string& FilePath);
    // Starts CommandLine (split as a Windows program splits its command
    // line), without a window, waits for it and gives its exit code; -1 when
    // it could not be started.
    static int ExecAndWait(const std::string& CommandLine);
    // Starts CMD (split alike) as the leader of a new process group; with
    // Wait, waits for it. True when it was started.
    static bool ExecCmd(const std::string& CMD, bool Wait);
    // The target a shell shortcut (Windows) or a symbolic link (Linux)
    // names; empty for anything else.
    static std::string GetLnkFilePath(const std::string& LnkFilePath);

    // ---- further operations drawn by the toolkit (SysUtilsDrawing.cpp) -----
    // They live in the platform layer's library, not in the portable core.

    // Draws the first icon of FilePath into Bitmap, sized to the icon (the
    // desktop's large-icon size where the file holds several): on Windows
    // what the shell extracts from it; elsewhere the first icon group of a
    // Windows executable or the image of an icon file, and for any other
    // file the icon the desktop shows for its type. False when there is none.
    static bool ExtractExeIcon(const std::string& FilePath, TBitmap& Bitmap);
    // Synthesises a press and a release of the key of the Windows virtual-key
    // code VirtualKey, both marked as extended keys on Windows. False, and
    // nothing pressed, when the code names no key on this system's keyboard.
    static bool PressKey(std::uint16_t VirtualKey);
    // The width in pixels of Str drawn in AFont on the screen.
    static int TrueFontWidth(const TFont& AFont, const std::string& Str);

    // The version of the web engine, empty when it cannot be loaded.
    static std::string GetEngineVersion();
    // The web engine library the runtime binds at run time.
    static std::string EngineLibraryPath();
};

// The decimal separator of the user's locale settings (the user default
// locale's on Windows, the C library's current locale elsewhere); "." when
// the system gives none.
std::string UserDecimalSeparator();

#ifdef _WIN32
// The shell's special folder of a CSIDL_ id with one trailing delimiter; a
// lone delimiter when the system has no such folder.
std::string SpecialFolderPath(int FolderId);
#else
// The user's home folder: $HOME when it is set and not empty, else the home
// folder of the user's account, else "/".
std::string HomeFolderPath();

// An XDG base folder ("XDG_CONFIG_HOME", "XDG_DATA_HOME", ...) as its value
// gives it, read afresh: the variable when it holds an absolute path (an
// empty or relative value is invalid and ignored), else `homeFallback` below
// the home folder. No delimiter is added or dropped at its end.
std::string XdgBaseFolder(const char* variable, std::string_view homeFallback);
#endif

} // namespace Tarnwick::Shared
