// The PE resource tree: read, rebuild, write.
#include "shared/exe/PeResources.h"

#include "shared/exe/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace Tarnwick::Shared {
namespace {

// In a directory entry the high bit of the name field marks an offset to a name string, and the
// high bit of the target marks a subdirectory; masking it off gives the offset.
constexpr std::uint32_t HighBit = 0x80000000u;
constexpr std::size_t DirectoryHeaderSize = 16;
constexpr std::size_t DirectoryEntrySize = 8;
constexpr std::size_t DataEntrySize = 16;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t ResourceDirectoryIndex = 2;
constexpr std::size_t BaseRelocationDirectoryIndex = 5;
// Cap on the summed sizes of all data entries in one parsed tree.
constexpr std::uint64_t MaxResourceBytes = 256u << 20;
constexpr std::uint32_t MaxFileAlignment = 64u << 10;

using namespace LittleEndian;

// Rounds up to a multiple of a nonzero alignment; for example, 13 with alignment 8 gives
// (13+7)/8*8 = 16, while 16 stays 16. ParseHeaders rejects zero image alignments, and the builder
// passes 8.
std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Walks one directory tree, refusing anything that points outside the bytes
// it was given or is reached twice (a tree, not a graph).
class TDirectoryParser {
public:
    // Only the pointer to the directory bytes is stored, so those bytes must stay alive until
    // Parse returns.
    TDirectoryParser(const std::uint8_t* directory, std::size_t size, std::uint32_t directoryRva,
                     TRvaReader readRva, const void* context)
        : FDir(directory), FSize(size), FRva(directoryRva), FReadRva(readRva), FContext(context)
    {
    }

    // One TPeResource is carried down the recursion and overwritten level by level, so each data
    // entry sees the type and name above it. The result is moved out, so call Parse once.
    TPeResources Parse()
    {
        TPeResource path;
        ParseDirectory(0, 0, path);
        return std::move(FResult);
    }

private:
    // The test is written so it cannot overflow: offset is checked against the size before count
    // is compared with what remains. With FSize 100, offset 96 and count 8, the 8 exceeds the 4
    // bytes left, so it throws.
    const std::uint8_t* At(std::size_t offset, std::size_t count) const
    {
        if (offset > FSize || count > FSize - offset)
            throw EPeResourceError("resource directory refers past its end (offset " + std::to_string(offset) + ")");
        return FDir + offset;
    }

    // Directories and data entries share one set, so a second visit to any offset throws. That
    // stops cycles and shared subtrees, and with them unbounded recursion.
    void Visit(std::size_t offset)
    {
        if (!FVisited.insert(offset).second)
            throw EPeResourceError("resource directory reaches offset " + std::to_string(offset) + " twice");
    }

    // Without the high bit the low 16 bits are the ID. With it, the remaining bits are an offset
    // from the root to a 16-bit code-unit count followed by that many UTF-16 units. An empty name
    // is refused because TResId treats an empty Name as an ID.
    TResId ReadId(std::uint32_t field) const
    {
        if (!(field & HighBit))
            return TResId::FromId(static_cast<std::uint16_t>(field));
        const std::size_t offset = field & ~HighBit;
        const std::uint16_t length = Get16(At(offset, 2));
        const std::uint8_t* chars = At(offset + 2, std::size_t{length} * 2);
        std::u16string name(length, u'\0');
        for (std::size_t i = 0; i < length; ++i)
            name[i] = static_cast<char16_t>(Get16(chars + 2 * i));
        if (name.empty())
            throw EPeResourceError("resource directory holds an empty name");
        return TResId::FromName(std::move(name));
    }

    void ParseDirectory(std::size_t offset, int level, TPeResource& path)
    {
        Visit(offset);
        const std::uint8_t* header = At(offset, DirectoryHeaderSize);
        // Named entries (count at +12) come first, then ID entries (count at +14); both counts are
        // 16-bit, so the sum stays under 131071.
        const std::size_t count = std::size_t{Get16(header + 12)} + Get16(header + 14);
        const std::uint8_t* entries = At(offset + DirectoryHeaderSize, count * DirectoryEntrySize);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries + i * DirectoryEntrySize;
            const std::uint32_t target = Get32(entry + 4);
            const bool isDirectory = (target & HighBit) != 0;
            // Levels 0 and 1 must point to subdirectories and level 2 to data entries; this also
            // limits the recursion to three levels.
            if (isDirectory != (level < 2))
                throw EPeResourceError("resource directory has a misplaced entry at level " + std::to_string(level));
            // At level 2 the entry's name field is the language, cut to its low 16 bits.
            if (level == 0)
                path.Type = ReadId(Get32(entry));
            else if (level == 1)
                path.Name = ReadId(Get32(entry));
            else
                path.Language = static_cast<std::uint16_t>(Get32(entry));
            if (isDirectory)
                ParseDirectory(target & ~HighBit, level + 1, path);
            else
                ParseData(target, path);
        }
    }

    // A data entry holds the RVA at +0, the size at +4 and the code page at +8. The total is
    // checked before any bytes are read, so a tree of huge entries stops at the cap. A zero-size
    // entry yields empty Data even when no bytes are found.
    void ParseData(std::size_t offset, const TPeResource& path)
    {
        Visit(offset);
        const std::uint8_t* entry = At(offset, DataEntrySize);
        const std::uint32_t rva = Get32(entry);
        const std::uint32_t size = Get32(entry + 4);
        FTotal += size;
        if (FTotal > MaxResourceBytes)
            throw EPeResourceError("resources larger than 256 MiB");
        const std::uint8_t* data = ReadData(rva, size);
        if (!data && size != 0)
            throw EPeResourceError("resource data at RVA " + std::to_string(rva) + " lies outside the image");
        TPeResource resource{path.Type, path.Name, path.Language, Get32(entry + 8), {}};
        if (size != 0)
            resource.Data.assign(data, data + size);
        FResult.Items.push_back(std::move(resource));
    }

    // Data inside the directory bytes is served from them directly, using subtraction so nothing
    // overflows. For example, with FRva 0x5000, FSize 0x1000, rva 0x5F00 and size 0x200, the 0x200
    // exceeds the 0x100 left, so the call falls through to the reader. A null reader gives
    // nullptr.
    const std::uint8_t* ReadData(std::uint32_t rva, std::uint32_t size) const
    {
        if (rva >= FRva && rva - FRva <= FSize && size <= FSize - (rva - FRva))
            return FDir + (rva - FRva);
        return FReadRva ? FReadRva(FContext, rva, size) : nullptr;
    }

    const std::uint8_t* FDir;
    std::size_t FSize;
    std::uint32_t FRva;
    TRvaReader FReadRva;
    const void* FContext;
    std::set<std::size_t> FVisited;
    // Held in 64 bits, so adding 32-bit sizes cannot wrap before the cap check.
    std::uint64_t FTotal = 0;
    TPeResources FResult;
};

// Matches on type, name and language only; CodePage and Data are ignored.
bool SameResource(const TPeResource& item, const TResId& type, const TResId& name, std::uint16_t language)
{
    return item.Type == type && item.Name == name && item.Language == language;
}

// Writes the section in the usual order: every directory, then the data
// entries, then the name strings, then the data, each datum 8-aligned.
class TSectionBuilder {
public:
    // FItems is a copy, so sorting it leaves the caller's list untouched and gives Group the
    // adjacency it relies on.
    TSectionBuilder(const TPeResources& resources, std::uint32_t sectionRva)
        : FItems(resources), FRva(sectionRva)
    {
        FItems.Sort();
    }

    // Plan must run first to fix every offset and the total size. Zero-filling then leaves the
    // padding and every header field not written (characteristics, timestamps, versions) zero.
    std::vector<std::uint8_t> Build()
    {
        Plan();
        FOut.assign(FSize, 0);
        WriteDirectories();
        return std::move(FOut);
    }

private:
    using TNameMap = std::map<std::uint16_t, std::size_t>; // language -> item index

    // One name under a type. Items holds indexes into the sorted FItems.Items, one per language,
    // and DirOffset is where its language directory goes.
    struct TName {
        TResId Id;
        std::vector<std::size_t> Items;
        std::size_t DirOffset = 0;
    };
    // One type with its names in sorted order; DirOffset is where its name directory goes.
    struct TType {
        TResId Id;
        std::vector<TName> Names;
        std::size_t DirOffset = 0;
    };

    static std::size_t DirectorySize(std::size_t entries)
    {
        return DirectoryHeaderSize + entries * DirectoryEntrySize;
    }

    // Because the items are sorted, equal types and names are adjacent, so each run becomes one
    // TType or TName. For example, (3,1,1033), (3,2,1033), (16,1,1033) yields two types, the first
    // holding names 1 and 2.
    void Group()
    {
        for (std::size_t i = 0; i < FItems.Items.size(); ++i) {
            const TPeResource& item = FItems.Items[i];
            if (FTypes.empty() || !(FTypes.back().Id == item.Type))
                FTypes.push_back({item.Type, {}, 0});
            auto& names = FTypes.back().Names;
            if (names.empty() || !(names.back().Id == item.Name))
                names.push_back({item.Name, {}, 0});
            names.back().Items.push_back(i);
        }
    }

    // Each distinct string is stored once, so a string used as both a type and a name, or under
    // several types, reuses one offset. It takes a 2-byte count plus 2 bytes per code unit ("APP"
    // takes 8) and is not aligned.
    void PlanString(const TResId& id)
    {
        if (!id.IsName() || FStrings.count(id.Name))
            return;
        FStrings[id.Name] = FStringEnd;
        FStringEnd += 2 + 2 * id.Name.size();
    }

    // For one type with two names of one language each: the root takes 16+8 = 24, so the type
    // directory sits at 24 and takes 16+16 = 32. The name directories sit at 56 and 80, 24 bytes
    // each. Data entries start at 104 and take 2×16, so the strings (none here) and then the data
    // begin at 136.
    void Plan()
    {
        Group();
        std::size_t offset = DirectorySize(FTypes.size());
        for (auto& type : FTypes) {
            type.DirOffset = offset;
            offset += DirectorySize(type.Names.size());
        }
        for (auto& type : FTypes)
            for (auto& name : type.Names) {
                name.DirOffset = offset;
                offset += DirectorySize(name.Items.size());
            }
        // Data entries follow the sorted item order, so item i's entry is at FDataEntries + 16*i;
        // WriteLanguages relies on this.
        FDataEntries = offset;
        offset += DataEntrySize * FItems.Items.size();
        FStringEnd = offset;
        for (const auto& type : FTypes) {
            PlanString(type.Id);
            for (const auto& name : type.Names)
                PlanString(name.Id);
        }
        // Every datum starts on a multiple of 8, and so does the total; a 5-byte datum at 136
        // pushes the next to 144.
        offset = AlignUp(FStringEnd, 8);
        for (const auto& item : FItems.Items) {
            FDataOffsets.push_back(offset);
            offset = AlignUp(offset + item.Data.size(), 8);
        }
        // Each datum's RVA is written as FRva plus its offset in 32 bits, so the section must end
        // at or below 0xFFFFFFFF.
        if (offset > 0xFFFFFFFFu - FRva)
            throw EPeResourceError("resource section would not fit in the image's address space");
        FSize = offset;
    }

    // Every type and name string was planned in Plan, so at() finds it; the result is HighBit plus
    // the string's offset, or the bare ID.
    std::uint32_t IdField(const TResId& id) const
    {
        return id.IsName() ? HighBit | static_cast<std::uint32_t>(FStrings.at(id.Name)) : id.Id;
    }

    // Writes a directory header and returns the offset of its first entry.
    std::size_t WriteHeader(std::size_t offset, std::size_t named, std::size_t ids)
    {
        // Only the two counts are set; the entries written next must list named ones first, which
        // the sort order gives.
        Put16(&FOut[offset + 12], static_cast<std::uint16_t>(named));
        Put16(&FOut[offset + 14], static_cast<std::uint16_t>(ids));
        return offset + DirectoryHeaderSize;
    }

    // Advances at past the entry, so callers can write consecutive entries.
    void WriteEntry(std::size_t& at, std::uint32_t nameField, std::uint32_t target)
    {
        Put32(&FOut[at], nameField);
        Put32(&FOut[at + 4], target);
        at += DirectoryEntrySize;
    }

    template <typename T>
    static std::size_t CountNamed(const std::vector<T>& list)
    {
        return static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const T& item) { return item.Id.IsName(); }));
    }

    // The root lists every type, then each type directory lists its names and is followed by those
    // names' language directories at their planned offsets. Directory targets carry HighBit, while
    // data-entry targets written in WriteLanguages do not.
    void WriteDirectories()
    {
        std::size_t at = WriteHeader(0, CountNamed(FTypes), FTypes.size() - CountNamed(FTypes));
        for (const auto& type : FTypes)
            WriteEntry(at, IdField(type.Id), HighBit | static_cast<std::uint32_t>(type.DirOffset));
        for (const auto& type : FTypes) {
            at = WriteHeader(type.DirOffset, CountNamed(type.Names), type.Names.size() - CountNamed(type.Names));
            for (const auto& name : type.Names)
                WriteEntry(at, IdField(name.Id), HighBit | static_cast<std::uint32_t>(name.DirOffset));
            for (const auto& name : type.Names)
                WriteLanguages(name);
        }
        // Each string gets its count and then its code units in little-endian order, with no
        // terminator; the map's iteration order does not matter because each string has its own
        // offset.
        for (const auto& [text, offset] : FStrings) {
            Put16(&FOut[offset], static_cast<std::uint16_t>(text.size()));
            for (std::size_t i = 0; i < text.size(); ++i)
                Put16(&FOut[offset + 2 + 2 * i], static_cast<std::uint16_t>(text[i]));
        }
    }

    // A language directory holds only ID entries. For each item it writes the entry, then the data
    // entry (section RVA plus data offset, size, code page; the reserved field stays zero), then
    // copies the data. With FRva 0x6000 and offset 136 the RVA is 0x6088.
    void WriteLanguages(const TName& name)
    {
        std::size_t at = WriteHeader(name.DirOffset, 0, name.Items.size());
        for (const std::size_t index : name.Items) {
            const TPeResource& item = FItems.Items[index];
            const std::size_t entry = FDataEntries + DataEntrySize * index;
            WriteEntry(at, item.Language, static_cast<std::uint32_t>(entry));
            Put32(&FOut[entry], FRva + static_cast<std::uint32_t>(FDataOffsets[index]));
            Put32(&FOut[entry + 4], static_cast<std::uint32_t>(item.Data.size()));
            Put32(&FOut[entry + 8], item.CodePage);
            if (!item.Data.empty())
                std::memcpy(&FOut[FDataOffsets[index]], item.Data.data(), item.Data.size());
        }
    }

    TPeResources FItems;
    std::uint32_t FRva;
    std::vector<TType> FTypes;
    // Maps each name string to its offset in the section.
    std::map<std::u16string, std::size_t> FStrings;
    std::size_t FStringEnd = 0;
    std::size_t FDataEntries = 0;
    std::vector<std::size_t> FDataOffsets;
    std::size_t FSize = 0;
    std::vector<std::uint8_t> FOut;
};

} // namespace

bool ResIdLess(const TResId& a, const TResId& b)
{
    if (a.IsName() != b.IsName())
        return a.IsName();
    return a.IsName() ? a.Name < b.Name : a.Id < b.Id;
}

// Linear search for the first match; the pointer is into Items, so a later Set, Delete or Sort can
// invalidate it.
const TPeResource* TPeResources::Find(const TResId& type, const TResId& name, std::uint16_t language) const
{
    for (const auto& item : Items)
        if (SameResource(item, type, name, language))
            return &item;
    return nullptr;
}

// Languages come back in the list's current order, which is directory order after parsing or Sort.
std::vector<std::uint16_t> TPeResources::Languages(const TResId& type, const TResId& name) const
{
    std::vector<std::uint16_t> languages;
    for (const auto& item : Items)
        if (item.Type == type && item.Name == name)
            languages.push_back(item.Language);
    return languages;
}

// An existing item keeps its CodePage. A new one gets CodePage 0 and is appended at the end; the
// builder sorts its own copy.
void TPeResources::Set(const TResId& type, const TResId& name, std::uint16_t language,
                       std::vector<std::uint8_t> data)
{
    for (auto& item : Items)
        if (SameResource(item, type, name, language)) {
            item.Data = std::move(data);
            return;
        }
    Items.push_back({type, name, language, 0, std::move(data)});
}

// Removes only the first match.
bool TPeResources::Delete(const TResId& type, const TResId& name, std::uint16_t language)
{
    const auto found = std::find_if(Items.begin(), Items.end(), [&](const TPeResource& item) {
        return SameResource(item, type, name, language);
    });
    if (found == Items.end())
        return false;
    Items.erase(found);
    return true;
}

// Compares type, then name, then language; stable_sort keeps items with equal keys in their prior
// order.
void TPeResources::Sort()
{
    std::stable_sort(Items.begin(), Items.end(), [](const TPeResource& a, const TPeResource& b) {
        if (!(a.Type == b.Type))
            return ResIdLess(a.Type, b.Type);
        if (!(a.Name == b.Name))
            return ResIdLess(a.Name, b.Name);
        return a.Language < b.Language;
    });
}

// The parser is a temporary, so each call starts with an empty visited set and total.
TPeResources ParseResourceDirectory(const std::uint8_t* directory, std::size_t size, std::uint32_t directoryRva,
                                    TRvaReader readRva, const void* context)
{
    return TDirectoryParser(directory, size, directoryRva, readRva, context).Parse();
}

std::vector<std::uint8_t> BuildResourceSection(const TPeResources& resources, std::uint32_t sectionRva)
{
    return TSectionBuilder(resources, sectionRva).Build();
}

// ---------------------------------------------------------------------------

TPeImage::TPeImage(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes))
{
    // Throws EPeResourceError when the headers are cut short or malformed.
    ParseHeaders();
}

void TPeImage::ParseHeaders()
{
    // Bounds check written the same overflow-free way as TDirectoryParser::At.
    auto need = [this](std::size_t offset, std::size_t count, const char* what) {
        if (offset > FBytes.size() || count > FBytes.size() - offset)
            throw EPeResourceError(std::string("not a PE image: ") + what + " cut short");
    };
    need(0, 0x40, "DOS header");
    if (FBytes[0] != 'M' || FBytes[1] != 'Z')
        throw EPeResourceError("not a PE image: no MZ signature");
    // The PE signature offset is stored at 0x3C. The COFF header follows its 4-byte signature, so
    // the section count is at pe+6, the optional header size at pe+20 and the optional header
    // itself at pe+24.
    const std::size_t pe = Get32(&FBytes[0x3C]);
    need(pe, 24, "PE header");
    if (std::memcmp(&FBytes[pe], "PE\0\0", 4) != 0)
        throw EPeResourceError("not a PE image: no PE signature");
    const std::size_t sectionCount = Get16(&FBytes[pe + 6]);
    const std::size_t optionalSize = Get16(&FBytes[pe + 20]);
    FOptionalHeader = pe + 24;
    need(FOptionalHeader, optionalSize, "optional header");
    // A declared optional header size below 2 would pass the previous check, so reading the magic
    // needs its own check.
    need(FOptionalHeader, 2, "optional header");
    const std::uint16_t magic = Get16(&FBytes[FOptionalHeader]);
    if (magic != 0x10B && magic != 0x20B)
        throw EPeResourceError("not a PE image: unknown optional header magic");
    // Magic 0x10B (PE32) puts the data directories at 96, and 0x20B (PE32+) puts them at 112; the
    // directory count is the 4 bytes just before.
    const std::size_t directoriesAt = magic == 0x20B ? 112 : 96;
    if (optionalSize < directoriesAt)
        throw EPeResourceError("not a PE image: optional header too small");
    FSectionAlignment = Get32(&FBytes[FOptionalHeader + 32]);
    FFileAlignment = Get32(&FBytes[FOptionalHeader + 36]);
    // A file alignment is a power of two up to 64 KiB and a section alignment
    // a power of two no smaller; anything else would make a rewrite grow the
    // file by whatever the header claims.
    const auto powerOfTwo = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!powerOfTwo(FFileAlignment) || FFileAlignment > MaxFileAlignment || !powerOfTwo(FSectionAlignment) ||
        FSectionAlignment < FFileAlignment)
        throw EPeResourceError("not a PE image: bad section or file alignment");
    FChecksumOffset = FOptionalHeader + 64;
    FDataDirectories = FOptionalHeader + directoriesAt;
    // The count is clamped to what the declared optional header can hold, so DataDirectoryOffset
    // never points past it; a PE32 header of 224 bytes allows (224-96)/8 = 16.
    FDataDirectoryCount = std::min<std::uint32_t>(Get32(&FBytes[FOptionalHeader + directoriesAt - 4]),
                                                  static_cast<std::uint32_t>((optionalSize - directoriesAt) / 8));
    const std::size_t table = FOptionalHeader + optionalSize;
    need(table, sectionCount * SectionHeaderSize, "section table");
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* h = &FBytes[table + i * SectionHeaderSize];
        TSection section;
        // A section name fills up to 8 bytes and needs no terminator, so strnlen stops at 8.
        section.Name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 8));
        section.VirtualSize = Get32(h + 8);
        section.VirtualAddress = Get32(h + 12);
        section.SizeOfRawData = Get32(h + 16);
        section.PointerToRawData = Get32(h + 20);
        section.HeaderOffset = table + i * SectionHeaderSize;
        FSections.push_back(section);
    }
}

// Returns 0 for an absent directory. The directories lie after the DOS and PE headers, so 0 is
// never a real offset.
std::size_t TPeImage::DataDirectoryOffset(std::size_t index) const
{
    return index < FDataDirectoryCount ? FDataDirectories + 8 * index : 0;
}

// Returns the first section whose raw file data covers the whole range. Bytes that exist only in
// memory, beyond SizeOfRawData, are not found. The sums are 64-bit, so they cannot wrap.
const std::uint8_t* TPeImage::ReadRva(std::uint32_t rva, std::uint32_t size) const
{
    for (const auto& section : FSections) {
        if (rva < section.VirtualAddress)
            continue;
        const std::uint64_t inside = rva - section.VirtualAddress;
        if (inside + size > section.SizeOfRawData)
            continue;
        const std::uint64_t offset = section.PointerToRawData + inside;
        if (offset + size <= FBytes.size())
            return FBytes.data() + offset;
    }
    return nullptr;
}

// Adapts ReadRva to the plain TRvaReader pointer; context is the TPeImage passed by ReadResources.
const std::uint8_t* TPeImage::ReadRvaThunk(const void* context, std::uint32_t rva, std::uint32_t size)
{
    return static_cast<const TPeImage*>(context)->ReadRva(rva, size);
}

// Returns -1 when there is no resource directory or its RVA is 0. The directory must begin exactly
// at a section's start, since WriteResources replaces that whole section.
int TPeImage::ResourceSectionIndex() const
{
    const std::size_t directory = DataDirectoryOffset(ResourceDirectoryIndex);
    if (!directory || Get32(&FBytes[directory]) == 0)
        return -1;
    const std::uint32_t rva = Get32(&FBytes[directory]);
    for (std::size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].VirtualAddress == rva)
            return static_cast<int>(i);
    throw EPeResourceError("the resource directory does not begin a section");
}

// Only the resource section's raw bytes are handed to the parser; data entries pointing elsewhere
// are fetched through ReadRvaThunk from other sections.
TPeResources TPeImage::ReadResources() const
{
    const int index = ResourceSectionIndex();
    if (index < 0)
        return {};
    const TSection& section = FSections[static_cast<std::size_t>(index)];
    const std::uint64_t end = std::uint64_t{section.PointerToRawData} + section.SizeOfRawData;
    if (end > FBytes.size())
        throw EPeResourceError("the resource section lies past the end of the file");
    return ParseResourceDirectory(FBytes.data() + section.PointerToRawData, section.SizeOfRawData,
                                  section.VirtualAddress, &TPeImage::ReadRvaThunk, this);
}

std::uint32_t TPeImage::FileAlign(std::uint64_t value) const
{
    return static_cast<std::uint32_t>(AlignUp(value, FFileAlignment));
}

std::uint32_t TPeImage::SectionAlign(std::uint64_t value) const
{
    return static_cast<std::uint32_t>(AlignUp(value, FSectionAlignment));
}

// Must run before the bytes are inserted, while the resource section's header still holds its old
// raw size. Sections starting at or after its old raw end shift by fileDelta in the file. Sections
// at a higher RVA shift by rvaDelta in memory, which only a .reloc section may do, and the base
// relocation directory RVA shifts with it.
void TPeImage::MoveSectionsBehind(std::size_t index, std::int64_t fileDelta, std::int64_t rvaDelta)
{
    const TSection& resource = FSections[index];
    const std::uint32_t oldRawEnd = resource.PointerToRawData + resource.SizeOfRawData;
    for (std::size_t i = 0; i < FSections.size(); ++i) {
        if (i == index)
            continue;
        TSection& section = FSections[i];
        // A section with no raw data has no bytes in the file, so its pointer is left alone.
        const bool movesInFile = section.PointerToRawData >= oldRawEnd && section.SizeOfRawData != 0;
        const bool movesInMemory = rvaDelta != 0 && section.VirtualAddress > resource.VirtualAddress;
        if (movesInMemory) {
            if (section.Name != ".reloc")
                throw EPeResourceError("cannot grow the resource section: section " + section.Name + " follows it");
            section.VirtualAddress = static_cast<std::uint32_t>(section.VirtualAddress + rvaDelta);
            Put32(&FBytes[section.HeaderOffset + 12], section.VirtualAddress);
            const std::size_t relocations = DataDirectoryOffset(BaseRelocationDirectoryIndex);
            if (relocations)
                Put32(&FBytes[relocations], static_cast<std::uint32_t>(Get32(&FBytes[relocations]) + rvaDelta));
        }
        if (movesInFile) {
            section.PointerToRawData = static_cast<std::uint32_t>(section.PointerToRawData + fileDelta);
            Put32(&FBytes[section.HeaderOffset + 20], section.PointerToRawData);
        }
    }
    // FOptionalHeader - 24 is the PE signature, and +12 is the COFF header's pointer to the symbol
    // table, which moves when it lies behind the resource data.
    const std::size_t symbols = FOptionalHeader - 24 + 12;
    if (Get32(&FBytes[symbols]) >= oldRawEnd)
        Put32(&FBytes[symbols], static_cast<std::uint32_t>(Get32(&FBytes[symbols]) + fileDelta));
}

// SizeOfImage (+56) becomes the highest section end, using VirtualSize or else the raw size,
// rounded to the section alignment. For example, 0x8000 + 0x1234 becomes 0xA000 with alignment
// 0x1000. SizeOfInitializedData (+8) moves by the delta, and a zero checksum stays zero.
void TPeImage::UpdateSizes(std::int64_t initializedDataDelta)
{
    std::uint64_t imageEnd = 0;
    for (const auto& section : FSections)
        imageEnd = std::max<std::uint64_t>(
            imageEnd, std::uint64_t{section.VirtualAddress} +
                          (section.VirtualSize ? section.VirtualSize : section.SizeOfRawData));
    Put32(&FBytes[FOptionalHeader + 56], SectionAlign(imageEnd));
    const std::size_t initialized = FOptionalHeader + 8;
    Put32(&FBytes[initialized], static_cast<std::uint32_t>(Get32(&FBytes[initialized]) + initializedDataDelta));
    if (Get32(&FBytes[FChecksumOffset]) != 0)
        Put32(&FBytes[FChecksumOffset], ComputeChecksum(FBytes, FChecksumOffset));
}

void TPeImage::WriteResources(const TPeResources& resources)
{
    const int found = ResourceSectionIndex();
    if (found < 0)
        throw EPeResourceError("the image has no resource section");
    const auto index = static_cast<std::size_t>(found);
    // Any other data directory starting inside the resource section would be overwritten by the
    // rebuild, so the write is refused.
    for (std::size_t d = 0; d < FDataDirectoryCount; ++d) {
        const std::uint32_t rva = Get32(&FBytes[FDataDirectories + 8 * d]);
        const TSection& resource = FSections[index];
        if (d != ResourceDirectoryIndex && rva >= resource.VirtualAddress &&
            rva < resource.VirtualAddress + std::max(resource.VirtualSize, resource.SizeOfRawData))
            throw EPeResourceError("the resource section also holds data directory " + std::to_string(d));
    }
    TSection& resource = FSections[index];
    const std::vector<std::uint8_t> section = BuildResourceSection(resources, resource.VirtualAddress);
    // The raw size never shrinks, so fileDelta is never negative. For example, an old 0x800 and a
    // built 0x1234 with file alignment 0x200 give 0x1400 and a delta of 0xC00.
    const std::uint32_t newRaw = std::max(resource.SizeOfRawData, FileAlign(section.size()));
    const std::int64_t fileDelta = std::int64_t{newRaw} - resource.SizeOfRawData;

    // nextRva is the lowest section start above the resource section, and rvaDelta is how far the
    // new aligned end overruns it. A section at 0x6000 growing to 0x1234 bytes ends at 0x8000 with
    // alignment 0x1000; with the next section at 0x7000, the delta is 0x1000.
    std::uint32_t nextRva = 0xFFFFFFFFu;
    for (const auto& other : FSections)
        if (other.VirtualAddress > resource.VirtualAddress)
            nextRva = std::min(nextRva, other.VirtualAddress);
    const std::uint64_t newEnd = SectionAlign(std::uint64_t{resource.VirtualAddress} + section.size());
    const std::int64_t rvaDelta = newEnd > nextRva ? static_cast<std::int64_t>(newEnd - nextRva) : 0;

    const std::uint64_t rawStart = resource.PointerToRawData;
    const std::uint64_t rawEnd = rawStart + resource.SizeOfRawData;
    if (rawEnd > FBytes.size())
        throw EPeResourceError("the resource section lies past the end of the file");
    // Headers are patched first, then fileDelta zero bytes go in at the old raw end, pushing
    // everything behind it. The whole new raw range is then zeroed before the copy, so old bytes
    // past the built size become zero padding.
    MoveSectionsBehind(index, fileDelta, rvaDelta);
    FBytes.insert(FBytes.begin() + static_cast<std::ptrdiff_t>(rawEnd), static_cast<std::size_t>(fileDelta), 0);
    std::fill(FBytes.begin() + static_cast<std::ptrdiff_t>(rawStart),
              FBytes.begin() + static_cast<std::ptrdiff_t>(rawStart + newRaw), 0);
    std::memcpy(&FBytes[rawStart], section.data(), section.size());

    // VirtualSize is the exact built size and the raw size the aligned one; the data directory
    // size matches VirtualSize. UpdateSizes comes last because it needs the final section values
    // and bytes for the checksum.
    resource.VirtualSize = static_cast<std::uint32_t>(section.size());
    resource.SizeOfRawData = newRaw;
    Put32(&FBytes[resource.HeaderOffset + 8], resource.VirtualSize);
    Put32(&FBytes[resource.HeaderOffset + 16], resource.SizeOfRawData);
    Put32(&FBytes[DataDirectoryOffset(ResourceDirectoryIndex) + 4], resource.VirtualSize);
    UpdateSizes(fileDelta);
}

// Adds little-endian 16-bit words, skipping the two words of the checksum field and counting a
// trailing odd byte alone. It folds the carry back in after each add, so 0x1FFFE becomes 0xFFFF,
// then adds the file length.
std::uint32_t TPeImage::ComputeChecksum(const std::vector<std::uint8_t>& bytes, std::size_t checksumOffset)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2)
            continue;
        const std::uint32_t word = i + 1 < bytes.size() ? Get16(&bytes[i]) : bytes[i];
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + bytes.size());
}

} // namespace Tarnwick::Shared
