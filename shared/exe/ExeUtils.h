// The executable and its payload: find, view, copy, append; icon and version rewrite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "shared/payload/FileView.h"
#include "shared/payload/MemoryStream.h"

namespace Tarnwick::Shared {

class EExeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A program that carries no payload at all: its message is NoPayloadMessage,
// which the process entry shows, captioned NoPayloadCaption, before it ends.
class ENoPayload : public EExeError {
public:
    using EExeError::EExeError;
};

class TExeUtils;
using TOnProgressMax = std::function<void(TExeUtils& Sender, std::int64_t AMax)>;
using TOnProgressPos = std::function<void(TExeUtils& Sender, std::int64_t APos)>;

// An executable with an optional payload behind its image: the running
// program by default, or any runtime copy named by path (the packing side).
class TExeUtils {
public:
    static constexpr std::size_t ChunkSize = 10240;

    TExeUtils();
    explicit TExeUtils(std::filesystem::path exePath);

    TOnProgressMax OnProgressMax;
    TOnProgressPos OnProgressPos;

    // True when the file is longer than its image.
    bool ExeHasAttachedStub();
    // Copies the payload into `S` from offset 0; `S` ends positioned at its
    // end. Throws ENoPayload without a payload.
    void GetZipFromExe(TMemoryStream& S);
    // The same payload bytes as GetZipFromExe copies, as a view of the file
    // (mapped where the system can: nothing is read until it is used).
    // Without a payload, acts as GetZipFromExe; a file shorter than its
    // image gives an empty view. Throws EExeError when the file cannot be
    // viewed.
    std::shared_ptr<const TFileView> MapPayload();

    // Appends the ZIP file unchanged to the executable at ExePath.
    void AppendZipToExe(const std::filesystem::path& ZipPath, const std::filesystem::path& ExePath);
    // Writes this executable's payload to ZipPath (replacing it).
    void ExtractZipFromExe(const std::filesystem::path& ZipPath);

    // Gives the PE executable at ExePath the icon file's images as its icon
    // group "MAINICON" (icons 100 + i, language 1033). Raises EExeError on
    // failure; the executable is then unchanged.
    static void ChangeExeIcon(const std::filesystem::path& ExePath, const std::filesystem::path& IcoPath);
    // Fills the version strings (UTF-8) into a copy of the executable's
    // version block stored as version resource 1 in the neutral language.
    // False when the file or its version information is missing; raises
    // EExeError when a value does not fit its slot or the file cannot be
    // rewritten, leaving the executable unchanged.
    static bool UpdateExeInfo(const std::filesystem::path& ExePath, const std::string& CompanyName,
                              const std::string& FileDescription, const std::string& FileVersion,
                              const std::string& InternalName, const std::string& LegalCopyright,
                              const std::string& LegalTrademarks, const std::string& OriginalFileName,
                              const std::string& ProgramID, const std::string& ProductName,
                              const std::string& ProductVersion, const std::string& Comments);

    // File size minus end of image (negative when the file is cut short).
    std::int64_t GetPayloadLength();
    const std::filesystem::path& ExePath() const { return FExePath; }

    // The file's size in bytes; -1 when there is no such file.
    static std::int64_t GetFileSizeByPath(const std::filesystem::path& path);
    // Path of the running program.
    static std::filesystem::path GetOwnExePath();

private:
    std::int64_t GetExeFileSize();
    std::uint64_t GetExeImageEnd();
    // Throws ENoPayload when `length` says there is no payload.
    void RequirePayload(std::int64_t length) const;
    // Copies `length` bytes from `source` to `write` in chunks, raising the
    // progress events; fails when the source runs dry before that.
    void CopyChunks(std::FILE* source, const std::filesystem::path& sourcePath, std::int64_t length,
                    const std::function<void(const std::uint8_t*, std::size_t)>& write);

    std::filesystem::path FExePath;
    std::optional<std::uint64_t> FImageEnd; // appending never moves it
};

// The message and caption shown when a program carries no payload.
inline constexpr const char* NoPayloadMessage = "This is not a valid Windows application";
inline constexpr const char* NoPayloadCaption = "Error";

// Shows a modal error box owned by the active window (platform specific).
// Replaceable so that the runtime's toolkit can show its own.
using TErrorBoxHandler = void (*)(const char* text, const char* caption);
void SetErrorBoxHandler(TErrorBoxHandler handler);
void ShowErrorBox(const char* text, const char* caption);
// The platform's own box, used when no handler is set.
void ShowPlatformErrorBox(const char* text, const char* caption);

} // namespace Tarnwick::Shared
