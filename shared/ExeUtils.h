#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "shared/FileView.h"
#include "shared/MemoryStream.h"

namespace Tarnwick::Shared {

class EExeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // end. Without a payload, shows the "not a valid application" box and
    // ends the process with exit code 0.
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
    [[noreturn]] void ShowNoPayloadAndExit();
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
