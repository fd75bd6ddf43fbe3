#include "shared/system/PageFiles.h"

#include "shared/payload/ZipReader.h"
#include "shared/system/FileIo.h"
#include "shared/text/StrUtils.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view LineBreak = "\r\n";

#ifdef _WIN32
// Characters no Windows file name holds, besides the wildcards.
constexpr std::string_view ForbiddenNameCharacters = "<>:\"/\\|";
constexpr char32_t LastControlCharacter = 0x1F;
#else
constexpr std::string_view ForbiddenNameCharacters = "/";
constexpr char32_t LastControlCharacter = 0; // NUL only
#endif

bool IsForbiddenInName(char32_t C)
{
    return C <= LastControlCharacter || (C < 0x80 && ForbiddenNameCharacters.find(static_cast<char>(C)) !=
                                                         std::string_view::npos);
}

std::string SystemReason(int Error)
{
    return std::generic_category().message(Error);
}

// The characters of Text, ASCII letters in lower case; a byte that starts no
// UTF-8 sequence is one character of its own.
std::u32string FoldedCharacters(std::string_view Text)
{
    std::u32string Result;
    Result.reserve(Text.size());
    for (std::size_t Pos = 0; Pos < Text.size();) {
        const Utf8::TDecodedChar Char = Utf8::DecodeAt(Text, Pos);
        const char32_t C = Char.Valid ? Char.CodePoint : 0xDC00 + static_cast<unsigned char>(Text[Pos]);
        Result += (C >= 'A' && C <= 'Z') ? C - 'A' + 'a' : C;
        Pos += Char.Length;
    }
    return Result;
}

// Wildcard matching over whole names: on a mismatch the last "*" takes one
// character more; linear in the name for each "*".
bool WildcardMatches(std::u32string_view Pattern, std::u32string_view Name)
{
    std::size_t P = 0;
    std::size_t N = 0;
    std::size_t StarAt = std::u32string_view::npos;
    std::size_t StarName = 0;
    while (N < Name.size()) {
        if (P < Pattern.size() && (Pattern[P] == U'?' || Pattern[P] == Name[N])) {
            ++P;
            ++N;
        } else if (P < Pattern.size() && Pattern[P] == U'*') {
            StarAt = P++;
            StarName = N;
        } else if (StarAt != std::u32string_view::npos) {
            P = StarAt + 1;
            N = ++StarName;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == U'*')
        ++P;
    return P == Pattern.size();
}

std::string JoinPath(const std::string& Folder, std::string_view Name)
{
    std::string Path = Folder;
    if (Path.empty() || Path.back() != PagePathDelimiter)
        Path += PagePathDelimiter;
    Path.append(Name);
    return Path;
}

struct TListedEntry {
    std::string Name;
    bool IsFolder;
    bool IsLink;
};

// The entries of a folder in the file system's order, read at once so that
// a deep walk keeps only one folder open. A folder that cannot be read gives
// what was read before the failure.
std::vector<TListedEntry> ReadFolder(const std::string& DirPath)
{
    std::vector<TListedEntry> Entries;
    std::error_code Error;
    fs::directory_iterator It(PathFromUtf8(DirPath), Error);
    for (const fs::directory_iterator End; !Error && It != End; It.increment(Error)) {
        std::error_code TypeError;
        const bool IsFolder = It->is_directory(TypeError);
        const bool IsLink = It->is_symlink(TypeError);
        Entries.push_back({Utf8FromPath(It->path().filename()), IsFolder, IsLink});
    }
    return Entries;
}

TFilePtr CreateFileForWriting(const std::string& Path)
{
    TFilePtr File(OpenFile(PathFromUtf8(Path), "wb"));
    if (!File)
        throw ETargetFileError("Cannot create file \"" + Path + "\". " + SystemReason(errno));
    return File;
}

// Closes the file that was written (Written: without a failure) and throws
// the failure to write or to close it.
void WriteAndClose(TFilePtr File, const std::string& Path, bool Written)
{
    const int WriteError = errno;
    const bool Closed = std::fclose(File.release()) == 0;
    if (!Written || !Closed)
        throw EPageFileError("Cannot write file \"" + Path + "\". " + SystemReason(Written ? errno : WriteError));
}

void WriteAndClose(TFilePtr File, const std::string& Path, const void* Data, std::size_t Size)
{
    const bool Written = Size == 0 || std::fwrite(Data, 1, Size, File.get()) == Size;
    WriteAndClose(std::move(File), Path, Written);
}

} // namespace

std::string ResolvePosixPagePath(std::string_view AppDirPath, std::string_view Path)
{
    if (!Path.empty() && Path.front() == '/')
        return std::string(Path);
    return std::string(AppDirPath) + std::string(Path);
}

std::string ResolveWindowsPagePath(std::string_view AppDirPath, std::string_view Path)
{
    const bool HasDrive = Path.size() >= 2 && Path[1] == ':';
    const bool IsNetworkPath = Path.substr(0, 2) == "\\\\";
    if (HasDrive || IsNetworkPath)
        return std::string(Path);
    std::string Relative(Path);
    std::replace(Relative.begin(), Relative.end(), '/', '\\');
    return std::string(AppDirPath) + Relative;
}

std::string ResolvePagePath(std::string_view AppDirPath, std::string_view Path)
{
#ifdef _WIN32
    return ResolveWindowsPagePath(AppDirPath, Path);
#else
    return ResolvePosixPagePath(AppDirPath, Path);
#endif
}

std::string WithOneTrailingDelimiter(std::string_view Path)
{
    while (!Path.empty() && Path.back() == PagePathDelimiter)
        Path.remove_suffix(1);
    return std::string(Path) + PagePathDelimiter;
}

std::string EntryItselfPath(std::string_view Path)
{
#ifdef _WIN32
    const auto IsDelimiter = [](char C) { return C == '\\' || C == '/'; };
#else
    const auto IsDelimiter = [](char C) { return C == '/'; };
#endif
    const std::size_t Root = Utf8FromPath(PathFromUtf8(Path).root_path()).size();
    for (;;) {
        while (Path.size() > Root && IsDelimiter(Path.back()))
            Path.remove_suffix(1);
        const bool EndsWithDotComponent =
            Path.size() > Root + 1 && Path.back() == '.' && IsDelimiter(Path[Path.size() - 2]);
        if (!EndsWithDotComponent)
            return std::string(Path);
        Path.remove_suffix(1);
    }
}

fs::path PathFromUtf8(std::string_view Path)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(Path.data()), Path.size()));
}

std::string Utf8FromPath(const fs::path& Path)
{
    const std::u8string Text = Path.u8string();
    return std::string(reinterpret_cast<const char*>(Text.data()), Text.size());
}

bool PageFileExists(const std::string& Path)
{
    std::error_code Error;
    const fs::file_status Status = fs::status(PathFromUtf8(Path), Error);
    return fs::exists(Status) && !fs::is_directory(Status);
}

bool PageDirExists(const std::string& Path)
{
    std::error_code Error;
    return fs::is_directory(PathFromUtf8(Path), Error);
}

bool DeletePageFile(const std::string& Path)
{
    // "D/x/" or "D/x/." names a folder, or what the link D/x points to: no
    // file of its own, whatever the system would make of it.
    if (EntryItselfPath(Path) != Path)
        return false;
    std::error_code Error;
    const fs::path Target = PathFromUtf8(Path);
    if (fs::is_directory(fs::symlink_status(Target, Error)))
        return false;
    return fs::remove(Target, Error) && !Error;
}

bool CreatePageDir(const std::string& Path)
{
    std::error_code Error;
    const fs::path Folder = PathFromUtf8(Path);
    if (fs::is_directory(Folder, Error))
        return true;
    return fs::create_directory(Folder, Error) && !Error;
}

void CreateFileFolders(const std::string& Path)
{
    std::error_code Error;
    const fs::path Folder = PathFromUtf8(Path).parent_path();
    if (!Folder.empty())
        fs::create_directories(Folder, Error);
}

namespace {

// Hands Out the bytes of the text file of Contents (TextFileBytes) piece by
// piece, in one pass: the byte-order mark, then each line and its CR LF.
template <typename TOut>
void PutTextFileBytes(std::string_view Contents, TOut&& Out)
{
    Contents = Contents.substr(0, Contents.find('\0'));
    Out(Utf8ByteOrderMark);
    std::size_t Start = 0;
    while (Start < Contents.size()) {
        const std::size_t Break = std::min(Contents.find_first_of("\r\n", Start), Contents.size());
        Out(Contents.substr(Start, Break - Start));
        Out(LineBreak);
        const bool IsCrLf = Contents.substr(Break, 2) == LineBreak;
        Start = Break + (IsCrLf ? 2 : 1);
    }
}

} // namespace

std::string TextFileBytes(std::string_view Contents)
{
    std::string Bytes;
    Bytes.reserve(Utf8ByteOrderMark.size() + Contents.size() + Contents.size() / 8 + LineBreak.size());
    PutTextFileBytes(Contents, [&Bytes](std::string_view Piece) { Bytes += Piece; });
    return Bytes;
}

void WriteWholeFile(const std::string& Path, std::string_view Bytes)
{
    WriteAndClose(CreateFileForWriting(Path), Path, Bytes.data(), Bytes.size());
}

void WriteTextFile(const std::string& Path, std::string_view Contents)
{
    // Short lines are gathered into a chunk so that each costs no call of
    // its own; a piece larger than a chunk is written as it is.
    constexpr std::size_t ChunkSize = 64 * 1024;
    TFilePtr File = CreateFileForWriting(Path);
    std::string Chunk;
    Chunk.reserve(ChunkSize);
    bool Written = true;
    const auto Write = [&](std::string_view Bytes) {
        Written = Written && std::fwrite(Bytes.data(), 1, Bytes.size(), File.get()) == Bytes.size();
    };
    PutTextFileBytes(Contents, [&](std::string_view Piece) {
        if (Chunk.size() + Piece.size() > ChunkSize) {
            Write(Chunk);
            Chunk.clear();
        }
        if (Piece.size() > ChunkSize)
            Write(Piece);
        else
            Chunk += Piece;
    });
    Write(Chunk);
    WriteAndClose(std::move(File), Path, Written);
}

TFileMask::TFileMask(std::string_view Mask) : FPattern(FoldedCharacters(Mask))
{
    if (Text::IsBlank(Mask))
        throw EPageFileError("The file mask \"" + std::string(Mask) + "\" is blank");
    if (std::any_of(FPattern.begin(), FPattern.end(), IsForbiddenInName))
        throw EPageFileError("The file mask \"" + std::string(Mask) +
                             "\" holds a character that file names cannot hold");
}

bool TFileMask::Matches(std::string_view Name) const
{
    return WildcardMatches(FPattern, FoldedCharacters(Name));
}

namespace {

// Walks DirPath as ListMatchingFiles tells: Read is given each folder's path
// and entries as they are read, Found the path of each matching file.
template <typename TRead, typename TFound>
void WalkMatchingFiles(const std::string& DirPath, const TFileMask& Mask, bool Deep, TRead&& Read, TFound&& Found)
{
    struct TOpenFolder {
        std::string Path;
        std::vector<TListedEntry> Entries;
        std::size_t Next = 0;
    };
    std::vector<TOpenFolder> Walk;
    const auto Open = [&](std::string Path) {
        std::vector<TListedEntry> Entries = ReadFolder(Path);
        Read(Path, Entries);
        Walk.push_back({std::move(Path), std::move(Entries)});
    };
    Open(DirPath);
    while (!Walk.empty()) {
        TOpenFolder& Folder = Walk.back();
        if (Folder.Next == Folder.Entries.size()) {
            Walk.pop_back();
            continue;
        }
        const TListedEntry& Entry = Folder.Entries[Folder.Next++];
        std::string Path = JoinPath(Folder.Path, Entry.Name);
        if (!Entry.IsFolder) {
            if (Mask.Matches(Entry.Name))
                Found(std::move(Path));
        } else if (Deep && !Entry.IsLink) {
            Open(std::move(Path));
        }
    }
}

void AppendFileListItem(std::string& Json, std::string_view Path)
{
    if (Json.back() != '[')
        Json += ", ";
    Json += '"';
    TStrUtils::AppendJsonStringContent(Json, Path, TJsonEscaping::Minimal);
    Json += '"';
}

} // namespace

std::vector<std::string> ListMatchingFiles(const std::string& DirPath, const TFileMask& Mask, bool Deep)
{
    std::vector<std::string> Found;
    WalkMatchingFiles(
        DirPath, Mask, Deep, [](const std::string&, const std::vector<TListedEntry>&) {},
        [&Found](std::string Path) { Found.push_back(std::move(Path)); });
    return Found;
}

bool IsDeepListing(std::string_view AllDirs)
{
    return Text::SameTextAscii(AllDirs, "true");
}

std::string FileListJson(const std::vector<std::string>& Paths)
{
    std::string Json = "[";
    for (const std::string& Path : Paths)
        AppendFileListItem(Json, Path);
    Json += ']';
    return Json;
}

void AppendFileListJson(std::string& Json, const std::string& DirPath, const TFileMask& Mask, bool Deep)
{
    // Room for every file of a folder as it is read, so that the text of a
    // large folder is not moved while it grows; escapes may add a little.
    const auto Reserve = [&Json](const std::string& Path, const std::vector<TListedEntry>& Entries) {
        constexpr std::size_t AroundItem = std::string_view("\"\", /").size();
        std::size_t Size = 0;
        for (const TListedEntry& Entry : Entries)
            Size += Entry.IsFolder ? 0 : Path.size() + Entry.Name.size() + AroundItem;
        Json.reserve(Json.size() + Size + 1);
    };
    Json += '[';
    WalkMatchingFiles(DirPath, Mask, Deep, Reserve, [&Json](const std::string& Path) { AppendFileListItem(Json, Path); });
    Json += ']';
}

TExtractResult ExtractPayloadFile(const IAppFiles& Files, std::string_view EntryName, const std::string& TargetFile)
{
    const std::unique_ptr<TByteSource> Source = Files.OpenFile(EntryName);
    if (!Source)
        return TExtractResult::EntryNotFound;
    const std::vector<std::uint8_t> Bytes = ReadAllBytes(*Source);
    WriteAndClose(CreateFileForWriting(TargetFile), TargetFile, Bytes.data(), Bytes.size());
    return TExtractResult::Extracted;
}

} // namespace Tarnwick::Shared
