// TSysUtils: the file and folder operations, the same on every system
// (std::filesystem, UTF-8 paths).
#include "shared/system/SysUtils.h"

#include "shared/system/PageFiles.h"
#include "shared/text/DecimalText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// The longest name of one path component the file systems here accept.
constexpr std::size_t MaxNameLength = 255;

// Windows lists every name for "*.*"; TFileMask would want a dot.
TFileMask MaskOf(const std::string& FileMask)
{
    // With "*" a name without a dot, such as "README", matches as it does under Windows' "*.*".
    return TFileMask(FileMask == "*.*" ? "*" : FileMask);
}

// Keeps folders and files apart so callers can list folders first or count only folders.
struct TListed {
    std::vector<std::string> Folders;
    std::vector<std::string> Files;
};

// The entries directly inside Dir whose names match Mask, by name.
TListed ListMatching(const fs::path& Dir, const TFileMask& Mask)
{
    TListed Listed;
    std::error_code Error;
    // A missing or unreadable Dir gives empty lists; an error part way stops the walk and keeps
    // what was gathered.
    for (fs::directory_iterator It(Dir, Error), End; !Error && It != End; It.increment(Error)) {
        // The mask is tested on the bare name, while the lists hold full paths.
        if (!Mask.Matches(Utf8FromPath(It->path().filename())))
            continue;
        // An entry whose kind cannot be read counts as a file.
        std::error_code KindError;
        (It->is_directory(KindError) ? Listed.Folders : Listed.Files).push_back(Utf8FromPath(It->path()));
    }
    // Sorting compares the UTF-8 bytes, so upper case comes first: "B" sorts before "a".
    std::sort(Listed.Folders.begin(), Listed.Folders.end());
    std::sort(Listed.Files.begin(), Listed.Files.end());
    return Listed;
}

// The file's bytes into To (created or emptied), with From's last-write time,
// as the system's file copy leaves it.
bool CopyFileBytes(const fs::path& From, const fs::path& To)
{
    std::ifstream In(From, std::ios::binary);
    std::ofstream Out(To, std::ios::binary | std::ios::trunc);
    if (!In || !Out)
        return false;
    // Inserting a buffer that yields no characters sets failbit on Out, so an empty source would
    // otherwise be reported as a failed copy.
    if (In.peek() != std::ifstream::traits_type::eof())
        Out << In.rdbuf();
    // Closing flushes the data, and the check after it catches write errors.
    Out.close();
    if (!Out)
        return false;
    std::error_code Error;
    // A failure to carry the time over is ignored and still returns true.
    fs::last_write_time(To, fs::last_write_time(From, Error), Error);
    return true;
}

bool HasWildcard(const std::string& Name)
{
    return Name.find_first_of("*?") != std::string::npos;
}

std::int64_t EntrySize(const fs::path& Path)
{
    std::error_code Error;
    if (fs::is_directory(Path, Error))
        return 0;
    const std::uintmax_t Size = fs::file_size(Path, Error);
    // A size that cannot be read gives -1, the same as a missing entry.
    return Error ? -1 : static_cast<std::int64_t>(Size);
}

// Value with at most two decimals, trailing zeros dropped, and the user's
// decimal separator.
std::string TwoDecimals(double Value)
{
    // For 1.5: "1.50" loses its trailing zero to give "1.5", then the separator is swapped in; for
    // 2.0: "2.00" becomes "2." and then "2".
    std::string Result = Text::DecimalText(Value, 2, 'f');
    const std::size_t Dot = Result.find('.');
    if (Dot != std::string::npos) {
        Result.erase(Result.find_last_not_of('0') + 1);
        if (Result.size() == Dot + 1)
            Result.erase(Dot);
        else
            Result.replace(Dot, 1, UserDecimalSeparator());
    }
    return Result;
}

} // namespace

std::string TSysUtils::GetParentDirPath(const std::string& Path)
{
    std::error_code Error;
    fs::path Full = fs::absolute(PathFromUtf8(Path), Error);
    // For "/a/b/c.txt" this gives "/a/b/"; for "/a/b/" the trailing delimiter makes b the child,
    // giving "/a/".
    Full = (Full / "..").lexically_normal();
    return WithOneTrailingDelimiter(Utf8FromPath(Full.make_preferred()));
}

std::string TSysUtils::ExpandFileNameRelBaseDir(const std::string& FileName, const std::string& BaseDir)
{
    const fs::path Name = PathFromUtf8(FileName);
    // Works only on the text: "../x.txt" with BaseDir "/a/b" gives "/a/x.txt" whether or not it
    // exists.
    const fs::path Joined = Name.is_absolute() ? Name : PathFromUtf8(BaseDir) / Name;
    return Utf8FromPath(Joined.lexically_normal().make_preferred());
}

bool TSysUtils::CopySingleFile(const std::string& FromPath, const std::string& ToPath)
{
    std::error_code Error;
    // Symbolic links are followed; folders and missing sources give false.
    return fs::is_regular_file(PathFromUtf8(FromPath), Error) && CopyFileBytes(PathFromUtf8(FromPath), PathFromUtf8(ToPath));
}

bool TSysUtils::CopyDirectory(const std::string& FromDirPath, const std::string& ToDirPath)
{
    const fs::path From = PathFromUtf8(FromDirPath);
    const fs::path To = PathFromUtf8(ToDirPath);
    std::error_code Error;
    // create_directories also succeeds when To already exists.
    if (!fs::is_directory(From, Error) || (fs::create_directories(To, Error), Error))
        return false;
    bool Copied = true;
    // An iteration error ends the walk and makes the result false; entries that are neither
    // folders nor regular files are skipped.
    for (fs::recursive_directory_iterator It(From, Error), End; !Error && It != End; It.increment(Error)) {
        const fs::path Target = To / It->path().lexically_relative(From);
        std::error_code KindError;
        if (It->is_directory(KindError))
            Copied = (fs::create_directories(Target, KindError), !KindError) && Copied;
        else if (It->is_regular_file(KindError))
            Copied = CopyFileBytes(It->path(), Target) && Copied;
    }
    return Copied && !Error;
}

void TSysUtils::GetDirectoryFiles(const std::string& RootDir, bool IncludeDirs, std::vector<std::string>& FileList,
                                  const std::string& FileMask)
{
    FileList.clear();
    std::error_code Error;
    if (!fs::is_directory(PathFromUtf8(RootDir), Error))
        return;
    TListed Listed = ListMatching(PathFromUtf8(RootDir), MaskOf(FileMask));
    // Folders come first, then the files are appended.
    if (IncludeDirs)
        FileList = std::move(Listed.Folders);
    FileList.insert(FileList.end(), std::make_move_iterator(Listed.Files.begin()),
                    std::make_move_iterator(Listed.Files.end()));
}

int TSysUtils::GetSubdirectoriesCount(const std::string& DirPath)
{
    // A missing or unreadable folder gives empty lists and so 0.
    return static_cast<int>(ListMatching(PathFromUtf8(DirPath), TFileMask("*")).Folders.size());
}

std::int64_t TSysUtils::GetSizeOfFile(const std::string& FilePath)
{
    const fs::path Path = PathFromUtf8(FilePath);
    const std::string Name = Utf8FromPath(Path.filename());
    // Without wildcards the path is taken literally, and a folder there gives 0.
    if (!HasWildcard(Name)) {
        std::error_code Error;
        return fs::exists(Path, Error) ? EntrySize(Path) : -1;
    }
    // Only the last component is a pattern; any matching folder makes the result 0, even when
    // files also match.
    const TListed Listed = ListMatching(Path.parent_path(), TFileMask(Name));
    if (!Listed.Folders.empty())
        return 0;
    return Listed.Files.empty() ? -1 : EntrySize(PathFromUtf8(Listed.Files.front()));
}

std::int64_t TSysUtils::GetSizeOfDir(const std::string& DirPath, bool IncludeSubdirs)
{
    std::vector<std::string> Entries;
    // Only entries directly inside DirPath are added; a -1 for an entry that vanished counts as 0.
    GetDirectoryFiles(DirPath, IncludeSubdirs, Entries, "*.*");
    std::int64_t Total = 0;
    for (const std::string& Entry : Entries)
        Total += std::max<std::int64_t>(GetSizeOfFile(Entry), 0);
    return Total;
}

bool TSysUtils::FilesHaveSameDateTime(const std::string& File1Path, const std::string& File2Path)
{
    std::error_code Error1, Error2;
    const auto Time1 = fs::last_write_time(PathFromUtf8(File1Path), Error1);
    const auto Time2 = fs::last_write_time(PathFromUtf8(File2Path), Error2);
    // A missing or unreadable file on either side gives false.
    return !Error1 && !Error2 && Time1 == Time2;
}

bool TSysUtils::IsValidFilePath(const std::string& FileName)
{
    if (FileName.empty() || FileName.find('\0') != std::string::npos)
        return false;
#ifdef _WIN32
    constexpr std::string_view Forbidden = "<>\"|?*";
#else
    // On Linux only the NUL byte, rejected above, cannot appear in a name.
    constexpr std::string_view Forbidden = "";
#endif
    // relative_path drops any root such as "C:\"; component length is counted in UTF-8 bytes.
    for (const fs::path& Part : PathFromUtf8(FileName).relative_path()) {
        const std::string Name = Utf8FromPath(Part);
        if (Name.size() > MaxNameLength || Name.find_first_of(Forbidden) != std::string::npos)
            return false;
    }
    return true;
}

void TSysUtils::RemoveUTFBoomFromFile(const std::string& FilePath)
{
    std::ifstream In(PathFromUtf8(FilePath), std::ios::binary);
    // A missing file reads as empty and is left as it is.
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    In.close();
    // rfind at position 0 tests only for the three bytes as a prefix.
    if (Bytes.rfind("\xEF\xBB\xBF", 0) != 0)
        return;
    WriteWholeFile(FilePath, std::string_view(Bytes).substr(3));
}

std::string TSysUtils::FormatByteSize(std::int64_t Bytes)
{
    constexpr double KB = 1024.0, MB = KB * 1024.0, GB = MB * 1024.0;
    const double Value = static_cast<double>(Bytes);
    // The comparisons are strict: 1024 gives "1024 bytes" and 1536 gives "1.5 KB".
    if (Value > GB)
        return TwoDecimals(Value / GB) + " GB";
    if (Value > MB)
        return TwoDecimals(Value / MB) + " MB";
    if (Value > KB)
        return TwoDecimals(Value / KB) + " KB";
    return TwoDecimals(Value) + " bytes";
}

} // namespace Tarnwick::Shared
