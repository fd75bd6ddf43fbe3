// The executable image's end (ELF and PE): where the payload begins.
#include "shared/exe/ExeImage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {
namespace {

// Reads fixed-width integers from an image source in one byte order and turns every failure into
// an EExeImageError prefixed with the format name. It holds the source by reference, so it must
// not outlive it.
class THeaderReader {
public:
    THeaderReader(const TImageSource& source, const char* format, bool bigEndian)
        : FSource(source), FFormat(format), FBigEndian(bigEndian)
    {
    }

    // Assembles `width` bytes (at most 8, the buffer's size) most significant first: big-endian
    // walks the bytes forward, little-endian backward. For example, bytes 01 02 03 04 give
    // 0x04030201 little-endian and 0x01020304 big-endian.
    std::uint64_t Unsigned(std::uint64_t offset, std::size_t width) const
    {
        std::array<std::uint8_t, 8> bytes{};
        if (!FSource.ReadAt(offset, bytes.data(), width))
            Fail("header at offset " + std::to_string(offset) + " lies beyond the end of the file");
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = FBigEndian ? i : width - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }

    // Checks that a table of `count` records of `size` bytes at `offset`
    // lies inside the file, and returns its end.
    std::uint64_t TableEnd(std::uint64_t offset, std::uint64_t count, std::uint64_t size, const char* what) const
    {
        const std::uint64_t fileSize = FSource.Size();
        // The count is compared with the room left divided by the record size instead of
        // multiplying, so a huge count cannot overflow: a 1000-byte file with offset 900 and
        // 40-byte records allows at most 2 entries. A zero count skips every check and returns the
        // offset itself.
        if (count != 0 && (size == 0 || offset > fileSize || count > (fileSize - offset) / size))
            Fail(std::string(what) + " at offset " + std::to_string(offset) + " with " + std::to_string(count) +
                 " entries extends beyond the end of the file");
        return offset + count * size;
    }

    [[noreturn]] void Fail(const std::string& message) const
    {
        throw EExeImageError(std::string(FFormat) + " image: " + message);
    }

private:
    const TImageSource& FSource;
    const char* FFormat;
    bool FBigEndian;
};

// Field offsets of the ELF file, program and section headers for one class.
struct TElfLayout {
    std::size_t Word; // size of an address or offset field
    std::uint64_t PhOff, ShOff, EhSize, PhEntSize, PhNum, ShEntSize, ShNum;
    std::uint64_t PhOffset, PhFileSize;
    std::uint64_t ShType, ShOffset, ShSize;
};

// Values follow TElfLayout's field order; the identification byte for the class picks one of the
// two.
constexpr TElfLayout Elf32Layout{4, 0x1C, 0x20, 0x28, 0x2A, 0x2C, 0x2E, 0x30, 0x04, 0x10, 0x04, 0x10, 0x14};
constexpr TElfLayout Elf64Layout{8, 0x20, 0x28, 0x34, 0x36, 0x38, 0x3A, 0x3C, 0x08, 0x20, 0x04, 0x18, 0x20};
// Section type that occupies no file space, so such sections must not extend the end.
constexpr std::uint64_t ElfSectionNoBits = 8;

} // namespace

bool TBufferImageSource::ReadAt(std::uint64_t offset, void* target, std::size_t count) const
{
    // Written as a subtraction so that offset + count cannot overflow: with 100 bytes, offset 98
    // and count 4, the test is 4 > 2 and the read fails without copying.
    if (offset > FSize || count > FSize - offset)
        return false;
    std::memcpy(target, FData + offset, count);
    return true;
}

TFileImageSource::TFileImageSource(const std::filesystem::path& path)
{
    FFile = OpenFile(path, "rb");
    if (!FFile)
        throw EExeImageError("cannot open executable " + path.string());
    FSize = FileSizeOf(FFile);
}

TFileImageSource::~TFileImageSource()
{
    if (FFile)
        std::fclose(FFile);
}

bool TFileImageSource::ReadAt(std::uint64_t offset, void* target, std::size_t count) const
{
    if (offset > FSize || count > FSize - offset)
        return false;
    // Each read seeks first, so it never depends on where an earlier read left the file position.
    return SeekFile(FFile, offset) && std::fread(target, 1, count, FFile) == count;
}

std::uint64_t GetPeImageEnd(const TImageSource& source)
{
    const THeaderReader reader(source, "PE", false);
    const std::uint64_t peOffset = reader.Unsigned(0x3C, 4);
    if (reader.Unsigned(peOffset, 4) != 0x00004550u)
        reader.Fail("no PE signature at offset " + std::to_string(peOffset));
    const std::uint64_t coff = peOffset + 4;
    // The COFF header follows the 4-byte signature: the section count is at +2 and the optional
    // header size at +16. The section table starts after the 20-byte COFF header and the optional
    // header.
    const std::uint64_t sectionCount = reader.Unsigned(coff + 2, 2);
    const std::uint64_t optionalHeaderSize = reader.Unsigned(coff + 16, 2);
    const std::uint64_t sectionTable = coff + 20 + optionalHeaderSize;
    // Only the bounds check matters here, because it throws before the loop when the table runs
    // past the file; the returned end is discarded.
    reader.TableEnd(sectionTable, sectionCount, 40, "section table");

    // Sums are taken in 64 bits: a section claiming to end past 4 GiB puts
    // the end of image beyond the file instead of wrapping to a small offset.
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t header = sectionTable + i * 40;
        // Each 40-byte section header holds the raw size at +16 and the file pointer at +20, so a
        // section at 0x400 with 0x200 bytes ends at 0x600.
        const std::uint64_t rawSize = reader.Unsigned(header + 16, 4);
        const std::uint64_t rawPointer = reader.Unsigned(header + 20, 4);
        end = std::max(end, rawPointer + rawSize);
    }
    return end;
}

std::optional<TPeCertificateTable> GetPeCertificateTable(const TImageSource& source)
{
    const THeaderReader reader(source, "PE", false);
    const std::uint64_t peOffset = reader.Unsigned(0x3C, 4);
    if (reader.Unsigned(peOffset, 4) != 0x00004550u)
        reader.Fail("no PE signature at offset " + std::to_string(peOffset));
    const std::uint64_t optionalHeader = peOffset + 4 + 20;
    const std::uint64_t optionalHeaderSize = reader.Unsigned(peOffset + 4 + 16, 2);
    if (optionalHeaderSize < 2)
        return std::nullopt;
    // The data directories follow the fields of PE32 (0x10B) or PE32+ (0x20B).
    const std::uint64_t magic = reader.Unsigned(optionalHeader, 2);
    // The directories start at 112 for PE32+ and at 96 for PE32; any other magic gives 0, which is
    // rejected below.
    const std::uint64_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    constexpr std::uint64_t SecurityDirectory = 4;
    // The security directory is entry 4 of 8-byte entries, so it lies at 144 in a PE32+ optional
    // header and at 128 in a PE32 one.
    const std::uint64_t entry = directories + SecurityDirectory * 8;
    // The entry must fit inside the declared optional header, and the directory count, stored in
    // the 4 bytes before the directories, must exceed 4.
    if (directories == 0 || entry + 8 > optionalHeaderSize ||
        reader.Unsigned(optionalHeader + directories - 4, 4) <= SecurityDirectory)
        return std::nullopt;
    TPeCertificateTable table;
    table.DirectoryEntryOffset = optionalHeader + entry;
    table.Offset = reader.Unsigned(table.DirectoryEntryOffset, 4);
    table.Size = reader.Unsigned(table.DirectoryEntryOffset + 4, 4);
    if (table.Offset == 0 || table.Size == 0)
        return std::nullopt;
    return table;
}

std::uint64_t GetAppendedDataEnd(const TImageSource& source)
{
    const std::uint64_t fileSize = source.Size();
    std::array<std::uint8_t, 2> magic{};
    if (!source.ReadAt(0, magic.data(), magic.size()) || magic[0] != 'M' || magic[1] != 'Z')
        return fileSize;
    const auto table = GetPeCertificateTable(source);
    // The table counts only if it starts at or after the image end and runs exactly to the end of
    // the file. In a 5000-byte file, a table at 4800 must be 200 bytes long; otherwise the file
    // size is returned.
    if (!table || table->Offset < GetPeImageEnd(source) || table->Offset > fileSize ||
        table->Size != fileSize - table->Offset)
        return fileSize;
    return table->Offset;
}

std::uint64_t GetElfImageEnd(const TImageSource& source)
{
    std::array<std::uint8_t, 16> ident{};
    if (!source.ReadAt(0, ident.data(), ident.size()) || std::memcmp(ident.data(),
                                                                     "\x7F"
                                                                     "ELF",
                                                                     4) != 0)
        throw EExeImageError("ELF image: no ELF signature at offset 0");
    // Identification byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order (1
    // for little-endian, 2 for big-endian).
    const std::uint8_t elfClass = ident[4];
    const std::uint8_t elfData = ident[5];
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        throw EExeImageError("ELF image: unknown class or byte order in the identification bytes");
    const TElfLayout& l = elfClass == 1 ? Elf32Layout : Elf64Layout;
    const THeaderReader reader(source, "ELF", elfData == 2);

    const std::uint64_t headerSize = reader.Unsigned(l.EhSize, 2);
    const std::uint64_t phOff = reader.Unsigned(l.PhOff, l.Word);
    const std::uint64_t phEntSize = reader.Unsigned(l.PhEntSize, 2);
    const std::uint64_t phNum = reader.Unsigned(l.PhNum, 2);
    const std::uint64_t shOff = reader.Unsigned(l.ShOff, l.Word);
    const std::uint64_t shEntSize = reader.Unsigned(l.ShEntSize, 2);
    std::uint64_t shNum = reader.Unsigned(l.ShNum, 2);
    // More than 0xFF00 sections: the count moves to sh_size of section 0.
    if (shNum == 0 && shOff != 0)
        shNum = reader.Unsigned(shOff + l.ShSize, l.Word);

    // The file header's own size is the smallest possible end, so a file without tables still ends
    // after its header.
    std::uint64_t end = headerSize;
    end = std::max(end, reader.TableEnd(phOff, phNum, phEntSize, "program header table"));
    end = std::max(end, reader.TableEnd(shOff, shNum, shEntSize, "section header table"));

    for (std::uint64_t i = 0; i < phNum; ++i) {
        const std::uint64_t header = phOff + i * phEntSize;
        const std::uint64_t offset = reader.Unsigned(header + l.PhOffset, l.Word);
        const std::uint64_t size = reader.Unsigned(header + l.PhFileSize, l.Word);
        // ~offset is the room left below 2^64, so the sum saturates instead of wrapping: offset
        // 0xFFFFFFFFFFFFFF00 with size 0x1000 gives 2^64 - 1.
        end = std::max(end, offset + std::min(size, ~offset));
    }
    for (std::uint64_t i = 0; i < shNum; ++i) {
        const std::uint64_t header = shOff + i * shEntSize;
        if (reader.Unsigned(header + l.ShType, 4) == ElfSectionNoBits)
            continue;
        const std::uint64_t offset = reader.Unsigned(header + l.ShOffset, l.Word);
        const std::uint64_t size = reader.Unsigned(header + l.ShSize, l.Word);
        end = std::max(end, offset + std::min(size, ~offset));
    }
    return end;
}

std::uint64_t GetImageEnd(const TImageSource& source)
{
    std::array<std::uint8_t, 4> magic{};
    // Four bytes are demanded even though a PE file is recognised by its first two alone.
    if (!source.ReadAt(0, magic.data(), magic.size()))
        throw EExeImageError("executable image: file is shorter than any executable header");
    if (magic[0] == 'M' && magic[1] == 'Z')
        return GetPeImageEnd(source);
    if (std::memcmp(magic.data(),
                    "\x7F"
                    "ELF",
                    4) == 0)
        return GetElfImageEnd(source);
    throw EExeImageError("executable image: neither a PE nor an ELF file");
}

} // namespace Tarnwick::Shared
