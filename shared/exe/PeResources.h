// The PE resource tree: read, rebuild, write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarnwick::Shared {

class EPeResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource type or name: a 16-bit ID or a UTF-16 string.
struct TResId {
    std::u16string Name; // empty: the ID is used
    std::uint16_t Id = 0;

    static TResId FromId(std::uint16_t id) { return TResId{{}, id}; }
    static TResId FromName(std::u16string name) { return TResId{std::move(name), 0}; }
    bool IsName() const { return !Name.empty(); }
    bool operator==(const TResId& other) const = default;
};

// Orders names before IDs, names by their code units, IDs by value: the
// order in which a resource directory lists its entries.
bool ResIdLess(const TResId& a, const TResId& b);

inline constexpr std::uint16_t RtIcon = 3;
inline constexpr std::uint16_t RtGroupIcon = 14;
inline constexpr std::uint16_t RtVersion = 16;

struct TPeResource {
    TResId Type;
    TResId Name;
    std::uint16_t Language = 0;
    std::uint32_t CodePage = 0;
    std::vector<std::uint8_t> Data;
};

// The three-level resource tree (type, name, language) as a flat list.
class TPeResources {
public:
    std::vector<TPeResource> Items;

    const TPeResource* Find(const TResId& type, const TResId& name, std::uint16_t language) const;
    // Languages of one resource in directory order.
    std::vector<std::uint16_t> Languages(const TResId& type, const TResId& name) const;
    // Replaces the resource's data when it exists, adds it otherwise.
    void Set(const TResId& type, const TResId& name, std::uint16_t language, std::vector<std::uint8_t> data);
    // False when there was no such resource.
    bool Delete(const TResId& type, const TResId& name, std::uint16_t language);
    // Sorts the list into directory order (type, name, language).
    void Sort();
};

// Reads a resource directory tree. `directory` holds the bytes from the
// directory's root on, whose address is `directoryRva`; `readRva` gives the
// bytes of a data entry's target (nullptr when they are not in the image).
using TRvaReader = const std::uint8_t* (*)(const void* context, std::uint32_t rva, std::uint32_t size);
TPeResources ParseResourceDirectory(const std::uint8_t* directory, std::size_t size, std::uint32_t directoryRva,
                                    TRvaReader readRva, const void* context);

// Lays out a resource section for the given resources, placed at `sectionRva`.
std::vector<std::uint8_t> BuildResourceSection(const TPeResources& resources, std::uint32_t sectionRva);

// A whole PE32 or PE32+ file in memory whose resource section can be
// replaced. Everything outside the resource section, the headers' size and
// checksum fields and the sections that had to move is kept byte for byte.
class TPeImage {
public:
    explicit TPeImage(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
    TPeResources ReadResources() const;
    // Writes a new resource section holding `resources`. The section grows
    // in place; sections behind it that only the data directory refers to
    // (base relocations) move along, as does anything behind the image.
    void WriteResources(const TPeResources& resources);

    // The file's checksum as the loader computes it.
    static std::uint32_t ComputeChecksum(const std::vector<std::uint8_t>& bytes, std::size_t checksumOffset);

private:
    struct TSection {
        std::string Name;
        std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
        std::size_t HeaderOffset;
    };

    void ParseHeaders();
    const std::uint8_t* ReadRva(std::uint32_t rva, std::uint32_t size) const;
    static const std::uint8_t* ReadRvaThunk(const void* context, std::uint32_t rva, std::uint32_t size);
    std::size_t DataDirectoryOffset(std::size_t index) const;
    int ResourceSectionIndex() const;
    std::uint32_t FileAlign(std::uint64_t value) const;
    std::uint32_t SectionAlign(std::uint64_t value) const;
    void MoveSectionsBehind(std::size_t index, std::int64_t fileDelta, std::int64_t rvaDelta);
    void UpdateSizes(std::int64_t initializedDataDelta);

    std::vector<std::uint8_t> FBytes;
    std::size_t FOptionalHeader = 0;
    std::size_t FChecksumOffset = 0;
    std::size_t FDataDirectories = 0;
    std::uint32_t FDataDirectoryCount = 0;
    std::uint32_t FFileAlignment = 0;
    std::uint32_t FSectionAlignment = 0;
    std::vector<TSection> FSections;
};

} // namespace Tarnwick::Shared
