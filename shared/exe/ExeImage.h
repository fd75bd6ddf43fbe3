// The executable image's end (ELF and PE): where the payload begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

} // namespace Tarnwick::Shared
