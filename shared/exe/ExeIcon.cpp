// Icon images read from PE executables and icon files: the icon group
// directory lists the images with their sizes, the images themselves are
// separate icon resources (or, in an icon file, byte ranges of the file).
#include "shared/exe/ExeIcon.h"

#include "shared/exe/LittleEndian.h"
#include "shared/exe/PeResources.h"
#include "shared/system/FileIo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Tarnwick::Shared {
namespace {

using namespace LittleEndian;

constexpr std::size_t DirectoryHeaderSize = 6;
constexpr std::size_t FileEntrySize = 16;  // ... bytes in image, offset in file
constexpr std::size_t GroupEntrySize = 14; // ... bytes in image, icon resource ID
constexpr std::size_t EntryCommonSize = 12;
constexpr std::size_t PeHeaderOffsetAt = 0x3C;
constexpr std::array<std::uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the first bytes of a file say it is.
enum class TIconSource { None, IconFile, PeFile };

// One image listed by an icon directory; Where is the file offset (icon file)
// or the icon resource ID (icon group).
struct TDirectoryEntry {
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    std::uint32_t Size = 0;
    std::uint32_t Where = 0;
};

// A width or height byte: 0 stands for 256.
int IconDimension(std::uint8_t Byte)
{
    return Byte == 0 ? 256 : Byte;
}

bool IsIconDirectoryHeader(const std::uint8_t* Bytes)
{
    return Get16(Bytes) == 0 && Get16(Bytes + 2) == 1 && Get16(Bytes + 4) > 0;
}

TIconSource SourceOf(const std::filesystem::path& FilePath)
{
    TFilePtr File(OpenFile(FilePath, "rb"));
    std::array<std::uint8_t, 64> Head{};
    if (!File || std::fread(Head.data(), 1, Head.size(), File.get()) < DirectoryHeaderSize)
        return TIconSource::None;
    if (IsIconDirectoryHeader(Head.data()))
        return TIconSource::IconFile;
    if (Head[0] != 'M' || Head[1] != 'Z')
        return TIconSource::None;
    std::array<std::uint8_t, 4> Signature{};
    const bool Read = SeekFile(File.get(), Get32(Head.data() + PeHeaderOffsetAt)) &&
                      std::fread(Signature.data(), 1, Signature.size(), File.get()) == Signature.size();
    return Read && std::memcmp(Signature.data(), "PE\0\0", 4) == 0 ? TIconSource::PeFile : TIconSource::None;
}

// The entries of an icon directory (file or group) whose entries are
// EntrySize bytes long; empty when the directory is cut short.
std::vector<TDirectoryEntry> ReadDirectory(const std::vector<std::uint8_t>& Bytes, std::size_t EntrySize)
{
    std::vector<TDirectoryEntry> Entries;
    if (Bytes.size() < DirectoryHeaderSize || !IsIconDirectoryHeader(Bytes.data()))
        return Entries;
    const std::size_t Count = Get16(Bytes, 4);
    if (Bytes.size() < DirectoryHeaderSize + EntrySize * Count)
        return Entries;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        const std::uint8_t* Entry = Bytes.data() + DirectoryHeaderSize + EntrySize * Index;
        Entries.push_back({IconDimension(Entry[0]), IconDimension(Entry[1]), Get16(Entry + 6), Get32(Entry + 8),
                           EntrySize == FileEntrySize ? Get32(Entry + EntryCommonSize) : Get16(Entry + EntryCommonSize)});
    }
    return Entries;
}

// The entry nearest to Size in width; of equally near ones the one with more
// bits per pixel, then the first listed.
std::optional<TDirectoryEntry> NearestEntry(const std::vector<TDirectoryEntry>& Entries, int Size)
{
    const auto Worse = [Size](const TDirectoryEntry& A, const TDirectoryEntry& B) {
        const int DistanceA = std::abs(A.Width - Size);
        const int DistanceB = std::abs(B.Width - Size);
        return DistanceA != DistanceB ? DistanceA > DistanceB : A.BitCount < B.BitCount;
    };
    std::optional<TDirectoryEntry> Best;
    for (const TDirectoryEntry& Entry : Entries)
        if (!Best || Worse(*Best, Entry))
            Best = Entry;
    return Best;
}

std::optional<TIconImage> ImageOfIconFile(const std::vector<std::uint8_t>& Bytes, int Size)
{
    const auto Entry = NearestEntry(ReadDirectory(Bytes, FileEntrySize), Size);
    if (!Entry || Entry->Where > Bytes.size() || Entry->Size > Bytes.size() - Entry->Where)
        return std::nullopt;
    const auto Begin = Bytes.begin() + Entry->Where;
    return TIconImage{Entry->Width, Entry->Height, std::vector<std::uint8_t>(Begin, Begin + Entry->Size)};
}

// The data of a resource in its first language, as the system's lookup
// without a language preference finds it; nullptr when there is none.
const TPeResource* FirstResource(const TPeResources& Resources, const TResId& Type, const TResId& Name)
{
    const auto Languages = Resources.Languages(Type, Name);
    return Languages.empty() ? nullptr : Resources.Find(Type, Name, Languages.front());
}

std::optional<TIconImage> ImageOfPeFile(std::vector<std::uint8_t> Bytes, int Size)
{
    TPeResources Resources;
    try {
        Resources = TPeImage(std::move(Bytes)).ReadResources();
    } catch (const EPeResourceError&) {
        return std::nullopt;
    }
    // The resource tree lists its entries in directory order: the first
    // group found is the executable's first icon.
    const TResId GroupType = TResId::FromId(RtGroupIcon);
    const auto Group = std::find_if(Resources.Items.begin(), Resources.Items.end(),
                                    [&](const TPeResource& Item) { return Item.Type == GroupType; });
    if (Group == Resources.Items.end())
        return std::nullopt;
    const TPeResource* GroupData = FirstResource(Resources, GroupType, Group->Name);
    const auto Entry = NearestEntry(ReadDirectory(GroupData->Data, GroupEntrySize), Size);
    if (!Entry)
        return std::nullopt;
    const TPeResource* Image = FirstResource(Resources, TResId::FromId(RtIcon),
                                             TResId::FromId(static_cast<std::uint16_t>(Entry->Where)));
    if (!Image || Image->Data.empty())
        return std::nullopt;
    return TIconImage{Entry->Width, Entry->Height, Image->Data};
}

} // namespace

bool TIconImage::IsPng() const
{
    return Data.size() >= PngSignature.size() && std::equal(PngSignature.begin(), PngSignature.end(), Data.begin());
}

std::vector<std::uint8_t> TIconImage::IconFile() const
{
    constexpr std::size_t ImageOffset = DirectoryHeaderSize + FileEntrySize;
    std::vector<std::uint8_t> File(ImageOffset + Data.size(), 0);
    Put16(File.data() + 2, 1);
    Put16(File.data() + 4, 1);
    std::uint8_t* Entry = File.data() + DirectoryHeaderSize;
    Entry[0] = static_cast<std::uint8_t>(Width >= 256 ? 0 : Width);
    Entry[1] = static_cast<std::uint8_t>(Height >= 256 ? 0 : Height);
    Put16(Entry + 4, 1);
    Put32(Entry + 8, static_cast<std::uint32_t>(Data.size()));
    Put32(Entry + 12, static_cast<std::uint32_t>(ImageOffset));
    std::copy(Data.begin(), Data.end(), File.begin() + ImageOffset);
    return File;
}

std::optional<TIconImage> ReadFirstIconImage(const std::filesystem::path& FilePath, int Size)
{
    const TIconSource Source = SourceOf(FilePath);
    if (Source == TIconSource::None)
        return std::nullopt;
    auto Bytes = ReadFileBytes(FilePath);
    if (!Bytes)
        return std::nullopt;
    return FirstIconImageOf(std::move(*Bytes), Size);
}

std::optional<TIconImage> FirstIconImageOf(std::vector<std::uint8_t> Bytes, int Size)
{
    if (Bytes.size() >= DirectoryHeaderSize && IsIconDirectoryHeader(Bytes.data()))
        return ImageOfIconFile(Bytes, Size);
    if (Bytes.size() >= 2 && Bytes[0] == 'M' && Bytes[1] == 'Z')
        return ImageOfPeFile(std::move(Bytes), Size);
    return std::nullopt;
}

bool IsPeFile(const std::filesystem::path& FilePath)
{
    return SourceOf(FilePath) == TIconSource::PeFile;
}

} // namespace Tarnwick::Shared
