// The shell's folders and folder deletion of TSysUtils on Windows.
#include "shared/system/SysUtils.h"

#include "shared/system/PageFiles.h"
#include "shared/text/Utf8.h"

#include <string>

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace Tarnwick::Shared {
namespace {

constexpr DWORD PathBufferLength = MAX_PATH + 1;

} // namespace

std::string SpecialFolderPath(int FolderId)
{
    wchar_t buffer[PathBufferLength] = {};
    if (FAILED(SHGetFolderPathW(nullptr, FolderId, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        buffer[0] = L'\0';
    return WithOneTrailingDelimiter(Utf8::FromWide(buffer));
}

std::string TSysUtils::GetUserDownloadsDirPath()
{
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = Utf8::FromWide(path);
    CoTaskMemFree(path);
    return WithOneTrailingDelimiter(folder);
}

std::string TSysUtils::GetLocalAppDataDirPath()
{
    return SpecialFolderPath(CSIDL_LOCAL_APPDATA);
}

std::string TSysUtils::GetUserAppDataDirPath()
{
    return SpecialFolderPath(CSIDL_APPDATA);
}

std::string TSysUtils::GetUserDocumentsDirPath()
{
    return SpecialFolderPath(CSIDL_PERSONAL);
}

std::string TSysUtils::GetUserDesktopDirPath()
{
    return SpecialFolderPath(CSIDL_DESKTOP);
}

std::string TSysUtils::GetProgramFilesDirPath()
{
    return SpecialFolderPath(CSIDL_PROGRAM_FILES);
}

std::string TSysUtils::GetSystemAppsDirPath()
{
    return SpecialFolderPath(CSIDL_WINDOWS) + "SystemApps\\";
}

std::string TSysUtils::GetTempDirPath()
{
    wchar_t shortPath[PathBufferLength] = {};
    const DWORD length = GetTempPathW(PathBufferLength, shortPath);
    if (length == 0 || length >= PathBufferLength)
        return WithOneTrailingDelimiter({});
    wchar_t longPath[PathBufferLength] = {};
    const DWORD longLength = GetLongPathNameW(shortPath, longPath, PathBufferLength);
    const bool converted = longLength > 0 && longLength < PathBufferLength;
    return WithOneTrailingDelimiter(Utf8::FromWide(converted ? longPath : shortPath));
}

bool TSysUtils::DeleteDirectory(const std::string& DirPath)
{
    // Only a folder, as on Linux: the shell would delete a file as well. A
    // link or junction to a folder is no folder of its own either; without
    // its trailing delimiters the path names the link, not its target.
    const std::wstring path = Utf8::ToWide(EntryItselfPath(DirPath));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    std::wstring list = path;
    list.append(2, L'\0'); // a one-item, double-NUL-terminated list
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

} // namespace Tarnwick::Shared
