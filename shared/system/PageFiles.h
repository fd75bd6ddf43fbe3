// The file and folder work behind the page's files.*, folders.* and
// base64.* calls: how a page path is resolved, the text files the page
// writes, the folder listing and its JSON, and unpacking a payload entry.
// Paths are UTF-8 text; the platform's own delimiter ("/" on Linux, "\" on
// Windows) joins them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Shared {

class IAppFiles;

// A file operation that failed; the message names the operation, the path
// and the system's reason.
class EPageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#ifdef _WIN32
inline constexpr char PagePathDelimiter = '\\';
#else
inline constexpr char PagePathDelimiter = '/';
#endif

// The path a page names, as this platform resolves it against the app
// folder AppDirPath (which ends with the delimiter).
std::string ResolvePagePath(std::string_view AppDirPath, std::string_view Path);
// Linux: a path beginning with "/" is used as it is; any other is put under
// the app folder.
std::string ResolvePosixPagePath(std::string_view AppDirPath, std::string_view Path);
// Windows: a path with a drive letter ("C:") or a network path ("\\") is used
// as it is; any other gets every "/" turned into "\" and is put under the app
// folder.
std::string ResolveWindowsPagePath(std::string_view AppDirPath, std::string_view Path);

// Path with exactly one trailing delimiter (a lone delimiter for no path).
std::string WithOneTrailingDelimiter(std::string_view Path);

// Path naming its last entry itself: the delimiters that end it and trailing
// "." components dropped ("D/link/", "D/link//" and "D/link/." give
// "D/link"), a root kept as it is. The system resolves "D/link/" through the
// link, so every delete and walk asks what an entry is, and deletes it, by
// this path: a link is then seen as a link, never as what it points to. (On
// Windows "/" delimits as well as "\".) A trailing ".." is kept: it names a
// real folder.
std::string EntryItselfPath(std::string_view Path);

std::filesystem::path PathFromUtf8(std::string_view Path);
std::string Utf8FromPath(const std::filesystem::path& Path);

// A file (anything but a folder) or a folder at Path; symbolic links are
// followed.
bool PageFileExists(const std::string& Path);
bool PageDirExists(const std::string& Path);
// Deletes the file (a symbolic link itself, not its target); false for a
// folder, for a path ending with a delimiter or a "." component (it names a
// folder, or a link's target), or when the system refuses.
bool DeletePageFile(const std::string& Path);
// True when a folder is at Path afterwards: it was there or was created. Only
// the last folder is created; its parent must exist.
bool CreatePageDir(const std::string& Path);
// Creates every missing folder of the folder that holds the file Path, outer
// ones first; the outcome is left to the writing that follows.
void CreateFileFolders(const std::string& Path);

// The bytes of the text file files.writeTextFile writes for Contents: the
// UTF-8 byte-order mark, then the lines of Contents (cut at CR LF, a lone CR
// and a lone LF; a NUL ends the text) each followed by CR LF. A line break at
// the very end starts no further line.
std::string TextFileBytes(std::string_view Contents);

// Creates the file at Path, or empties an existing one, and writes the
// TextFileBytes of Contents, converted as they are written (no copy of the
// whole). Throws EPageFileError naming the path and the reason.
void WriteTextFile(const std::string& Path, std::string_view Contents);

// Creates the file at Path, or empties an existing one, and writes Bytes.
// Throws EPageFileError naming the path and the reason.
void WriteWholeFile(const std::string& Path, std::string_view Bytes);

// A file-name mask: "*" matches any run of characters (none included), "?"
// exactly one character, every other character itself, ASCII letters without
// regard to case. Characters are UTF-8 sequences, matched as a whole.
class TFileMask {
public:
    // Throws EPageFileError for a blank mask or one holding a character file
    // names cannot hold on this platform.
    explicit TFileMask(std::string_view Mask);
    bool Matches(std::string_view Name) const;

private:
    std::u32string FPattern;
};

// The full paths of the files (not folders) in DirPath whose names match
// Mask, in the order the file system lists them; with Deep, each subfolder is
// walked where it is met, before the next entry. Symbolic links to folders
// are not walked (a link may lead back up the tree). Folders that cannot be
// read contribute nothing.
std::vector<std::string> ListMatchingFiles(const std::string& DirPath, const TFileMask& Mask, bool Deep);

// Whether the allDirs text of folders.listFiles asks for a deep listing: it
// is "true" in any letter case.
bool IsDeepListing(std::string_view AllDirs);

// The reply of folders.listFiles: "[]", or "[" the paths as JSON strings
// separated by ", " "]". Each path is escaped as a JSON string needs
// (quotation mark, backslash, control characters) and nothing else, so that
// ordinary paths read as they are; bytes that are no UTF-8 become U+FFFD.
std::string FileListJson(const std::vector<std::string>& Paths);
// FileListJson of ListMatchingFiles, appended to Json as the walk finds the
// files: the paths are never held apart from the text.
void AppendFileListJson(std::string& Json, const std::string& DirPath, const TFileMask& Mask, bool Deep);

// Unpacks the app file (payload entry) EntryName into the file TargetFile.
enum class TExtractResult : std::uint8_t { Extracted, EntryNotFound };
// The entry is looked up and read first, so that a missing or unreadable entry
// leaves an existing target as it was. Throws EZipError when the entry cannot
// be read, ETargetFileError when the target cannot be created, and
// EPageFileError when writing it fails.
class ETargetFileError : public EPageFileError {
public:
    using EPageFileError::EPageFileError;
};
TExtractResult ExtractPayloadFile(const IAppFiles& Files, std::string_view EntryName, const std::string& TargetFile);

} // namespace Tarnwick::Shared
