// The executable and its payload: find, view, copy, append; icon and version rewrite.
#include "shared/exe/ExeUtils.h"

#include <string>
#include <vector>

#include "shared/exe/ExeImage.h"
#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {
namespace {

// Null until SetErrorBoxHandler sets it; while it is null, ShowErrorBox falls back to the platform
// box.
TErrorBoxHandler ErrorBoxHandler = nullptr;

// Throws EExeError naming the path and the purpose, so callers never receive an empty handle.
TFilePtr OpenOrFail(const std::filesystem::path& path, const char* mode, const char* purpose)
{
    TFilePtr file(OpenFile(path, mode));
    if (!file)
        throw EExeError(std::string("cannot open ") + path.string() + " for " + purpose);
    return file;
}

} // namespace

void SetErrorBoxHandler(TErrorBoxHandler handler)
{
    ErrorBoxHandler = handler;
}

void ShowErrorBox(const char* text, const char* caption)
{
    if (ErrorBoxHandler)
        ErrorBoxHandler(text, caption);
    else
        ShowPlatformErrorBox(text, caption);
}

TExeUtils::TExeUtils() : FExePath(GetOwnExePath()) {}

TExeUtils::TExeUtils(std::filesystem::path exePath) : FExePath(std::move(exePath)) {}

std::int64_t TExeUtils::GetFileSizeByPath(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing or unreadable file gives -1, which GetPayloadLength returns as is.
    return error ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t TExeUtils::GetExeFileSize()
{
    return GetFileSizeByPath(FExePath);
}

std::uint64_t TExeUtils::GetExeImageEnd()
{
    // Computed once per object, through a file source that closes at the end of this statement;
    // later calls return the cached value.
    if (!FImageEnd)
        FImageEnd = GetImageEnd(TFileImageSource(FExePath));
    return *FImageEnd;
}

std::int64_t TExeUtils::GetPayloadLength()
{
    const std::int64_t fileSize = GetExeFileSize();
    if (fileSize < 0)
        return -1;
    // The file size decides only the -1 case. The payload's end comes from GetAppendedDataEnd,
    // which reopens the file.
    const std::uint64_t imageEnd = GetExeImageEnd();
    // A signed app's certificate table follows its payload: the payload
    // ends where that table begins.
    const std::uint64_t dataEnd = GetAppendedDataEnd(TFileImageSource(FExePath));
    // Both ends are clamped to INT64_MAX before the signed subtraction. A 5000-byte file with
    // image end 4096 and a certificate table at 4800 gives 704; an image end past the data end
    // gives a negative length.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(dataEnd, INT64_MAX)) -
           static_cast<std::int64_t>(std::min<std::uint64_t>(imageEnd, INT64_MAX));
}

bool TExeUtils::ExeHasAttachedStub()
{
    return GetPayloadLength() > 0;
}

// Only zero throws. A negative length from a cut-short file passes, and each caller then produces
// an empty result.
void TExeUtils::RequirePayload(std::int64_t length) const
{
    if (length == 0)
        throw ENoPayload(NoPayloadMessage);
}

void TExeUtils::CopyChunks(std::FILE* source, const std::filesystem::path& sourcePath, std::int64_t length,
                           const std::function<void(const std::uint8_t*, std::size_t)>& write)
{
    if (OnProgressMax)
        OnProgressMax(*this, length);
    std::vector<std::uint8_t> buffer(ChunkSize);
    std::int64_t total = 0;
    while (total < length) {
        // Each read asks for at most ChunkSize bytes, so 25000 bytes arrive as 10240, 10240 and
        // 4520.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(length - total, ChunkSize));
        const std::size_t got = std::fread(buffer.data(), 1, wanted, source);
        // Only a read that returns nothing stops the copy; a short nonzero read is written, and
        // the loop asks for the rest.
        if (got == 0)
            throw EExeError("copy from " + sourcePath.string() + " ended after " + std::to_string(total) + " of " +
                            std::to_string(length) + " bytes");
        write(buffer.data(), got);
        total += static_cast<std::int64_t>(got);
        if (OnProgressPos)
            OnProgressPos(*this, total);
    }
}

void TExeUtils::GetZipFromExe(TMemoryStream& S)
{
    const std::int64_t length = GetPayloadLength();
    RequirePayload(length);
    S.SetPosition(0);
    // A cut-short file leaves S at position 0 without reading anything.
    if (length < 0)
        return;
    TFilePtr exe = OpenOrFail(FExePath, "rb", "reading its payload");
    if (!SeekFile(exe.get(), GetExeImageEnd()))
        throw EExeError("cannot seek to the payload of " + FExePath.string());
    S.Reserve(static_cast<std::size_t>(length));
    CopyChunks(exe.get(), FExePath, length,
               [&S](const std::uint8_t* data, std::size_t count) { S.Write(data, count); });
}

std::shared_ptr<const TFileView> TExeUtils::MapPayload()
{
    const std::int64_t length = GetPayloadLength();
    RequirePayload(length);
    try {
        // A negative length gives an empty view at offset 0 instead of throwing.
        if (length < 0)
            return TFileView::Open(FExePath, 0, 0);
        return TFileView::Open(FExePath, GetExeImageEnd(), static_cast<std::uint64_t>(length));
    } catch (const EFileViewError& error) {
        throw EExeError(std::string("the payload: ") + error.what());
    }
}

void TExeUtils::AppendZipToExe(const std::filesystem::path& ZipPath, const std::filesystem::path& ExePath)
{
    TFilePtr zip = OpenOrFail(ZipPath, "rb", "reading");
    TFilePtr exe = OpenOrFail(ExePath, "r+b", "appending");
    // The ZIP goes after the current last byte, behind any payload or signature already there.
    const std::int64_t exeSize = GetFileSizeByPath(ExePath);
    if (!SeekFile(exe.get(), static_cast<std::uint64_t>(exeSize)))
        throw EExeError("cannot seek to the end of " + ExePath.string());
    const std::int64_t total = GetFileSizeByPath(ZipPath);
    CopyChunks(zip.get(), ZipPath, total, [&](const std::uint8_t* data, std::size_t count) {
        if (std::fwrite(data, 1, count, exe.get()) != count)
            throw EExeError("cannot write to " + ExePath.string());
    });
    // Flushing before the handle closes raises buffered write errors here as an exception.
    if (std::fflush(exe.get()) != 0)
        throw EExeError("cannot write to " + ExePath.string());
}

void TExeUtils::ExtractZipFromExe(const std::filesystem::path& ZipPath)
{
    const std::int64_t length = GetPayloadLength();
    RequirePayload(length);
    TFilePtr exe = OpenOrFail(FExePath, "rb", "reading its payload");
    // The seek runs only for a positive length; a negative length copies zero bytes and leaves
    // ZipPath empty.
    if (length > 0 && !SeekFile(exe.get(), GetExeImageEnd()))
        throw EExeError("cannot seek to the payload of " + FExePath.string());
    TFilePtr zip = OpenOrFail(ZipPath, "wb", "writing");
    CopyChunks(exe.get(), FExePath, std::max<std::int64_t>(length, 0),
               [&](const std::uint8_t* data, std::size_t count) {
                   if (std::fwrite(data, 1, count, zip.get()) != count)
                       throw EExeError("cannot write to " + ZipPath.string());
               });
    if (std::fflush(zip.get()) != 0)
        throw EExeError("cannot write to " + ZipPath.string());
}

} // namespace Tarnwick::Shared
