#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

using TBytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its content.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(std::string_view name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

// Environment variables a test changes, restored to what they were (set or
// unset) when the guard ends.
class TEnvironmentGuard {
public:
    explicit TEnvironmentGuard(std::vector<std::string> names);
    ~TEnvironmentGuard();
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

    // Sets a variable; nullopt unsets it.
    static void Set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A stable test name made of the case's own text: letters and digits stay,
// every other byte becomes "_" and its two hexadecimal digits.
std::string TestNameOf(std::string_view text);

TBytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const TBytes& bytes);
TBytes ToBytes(std::string_view text);
TBytes PatternBytes(std::size_t size, std::uint32_t seed);

void Put16(TBytes& bytes, std::size_t offset, std::uint32_t value);
void Put32(TBytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t Get16(const TBytes& bytes, std::size_t offset);
std::uint32_t Get32(const TBytes& bytes, std::size_t offset);

// A minimal PE file: DOS header, signature, COFF header, an optional header of
// `optionalHeaderSize` bytes and one section header per (pointer, size) pair,
// padded to the largest pointer + size.
TBytes MakePe(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sections,
              std::uint16_t optionalHeaderSize = 240);

struct TElfSection {
    std::uint32_t Type; // 8 = occupies no file space
    std::uint64_t Offset;
    std::uint64_t Size;
};

struct TElfSegment {
    std::uint64_t Offset;
    std::uint64_t FileSize;
};

// A minimal ELF file of the given class (32 or 64 bits) and byte order with
// the program header table right after the file header and the section
// header table at `sectionTableOffset`; padded to the end of what it describes.
TBytes MakeElf(int bits, bool bigEndian, const std::vector<TElfSegment>& segments,
               const std::vector<TElfSection>& sections, std::uint64_t sectionTableOffset);

// Builds ZIP archives entry by entry with full control over the fields, to
// make both good archives and every kind of damaged one.
struct TFixtureEntry {
    std::string Name;
    TBytes Data;
    std::uint16_t Method = 0; // 0 stored, 8 deflated
    std::uint16_t Flags = 0x0009;
    std::string Password = "secret"; // empty: not encrypted
    std::uint16_t DosTime = 0x6A21;
    std::uint16_t DosDate = 0x5A8C;
    bool OverrideCrc = false;
    std::uint32_t Crc = 0;
    bool OverrideSize = false;
    std::uint32_t UncompressedSize = 0;
    std::optional<std::uint32_t> HeaderSeed{}; // the encryption header's pattern; by default from the entry's index
};

TBytes MakeZip(const std::vector<TFixtureEntry>& entries);

} // namespace Tarnwick::Test
