// The executable image's end (ELF and PE): where the payload begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace Tarnwick::Shared {

class EExeImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Random access to the bytes of an executable file or of a buffer holding one.
class TImageSource {
public:
    virtual ~TImageSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they are not all there.
    virtual bool ReadAt(std::uint64_t offset, void* target, std::size_t count) const = 0;
};

class TBufferImageSource final : public TImageSource {
public:
    TBufferImageSource(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::uint64_t Size() const override { return FSize; }
    bool ReadAt(std::uint64_t offset, void* target, std::size_t count) const override;

private:
    const std::uint8_t* FData;
    std::size_t FSize;
};

class TFileImageSource final : public TImageSource {
public:
    explicit TFileImageSource(const std::filesystem::path& path);
    ~TFileImageSource() override;
    TFileImageSource(const TFileImageSource&) = delete;
    TFileImageSource& operator=(const TFileImageSource&) = delete;

    std::uint64_t Size() const override { return FSize; }
    bool ReadAt(std::uint64_t offset, void* target, std::size_t count) const override;

private:
    std::FILE* FFile = nullptr;
    std::uint64_t FSize = 0;
};

// End of image of a PE file: the largest PointerToRawData + SizeOfRawData
// over the section table (0 without sections).
std::uint64_t GetPeImageEnd(const TImageSource& source);

// End of image of an ELF file: the end of the last thing its own headers
// describe (file header, program header table, segments, section header
// table, sections that occupy file space).
std::uint64_t GetElfImageEnd(const TImageSource& source);

// Either of the two, chosen by the file's signature ("MZ" or "\x7fELF").
std::uint64_t GetImageEnd(const TImageSource& source);

// A PE file's certificate table (its Authenticode signature): the file
// offset and size its security directory entry gives, and where that entry
// lies in the file. Nothing when the image is not signed.
struct TPeCertificateTable {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint64_t DirectoryEntryOffset = 0;
};
std::optional<TPeCertificateTable> GetPeCertificateTable(const TImageSource& source);

// Where the data appended behind the image ends. A signature is added to
// the end of the file, after anything appended before it: for a PE file
// whose certificate table ends the file (and lies behind the image) that
// table's offset, else the file's size.
std::uint64_t GetAppendedDataEnd(const TImageSource& source);

} // namespace Tarnwick::Shared
