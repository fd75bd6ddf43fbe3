/*
 * Shared helpers for the unit tests. TTempDir owns a uniquely named temporary folder and removes
 * it with its contents on destruction, and TEnvironmentGuard saves variables when built and puts
 * them back when destroyed. The byte helpers read and write whole files, fill buffers from a
 * seeded generator, and store or load little-endian fields with bounds checks. MakePe, MakeElf and
 * MakeZip build small images in memory: the first two fill only header fields, while MakeZip
 * writes stored, deflated or encrypted entries with a central directory.
 */
#include "unit/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <zlib.h>

#include "shared/payload/ZipCrypto.h"
#include "shared/text/TextHelpers.h"

namespace Tarnwick::Test {
namespace fs = std::filesystem;

// A random number plus a process-wide counter names the folder. create_directory returns false
// when the name already exists, so the loop tries another name, and the atomic counter keeps
// threads in this process from drawing the same suffix.
TTempDir::TTempDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        FPath = fs::temp_directory_path() / ("twk-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        if (fs::create_directory(FPath))
            break;
    }
}

TTempDir::~TTempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; anything that cannot be removed
    // stays behind.
    fs::remove_all(FPath, ignored);
}

TEnvironmentGuard::TEnvironmentGuard(std::vector<std::string> names)
{
    // An absent variable is saved as nullopt, so the destructor unsets it again.
    for (std::string& name : names) {
        const char* value = std::getenv(name.c_str());
        FSaved.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
    }
}

TEnvironmentGuard::~TEnvironmentGuard()
{
    for (const auto& [name, value] : FSaved)
        Set(name, value);
}

void TEnvironmentGuard::Set(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // An empty value removes the variable there.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

// Letters and digits pass through. Every other byte, '_' included, becomes '_' followed by two hex
// digits, so "a b" gives "a_20b", and empty text gives "Empty".
std::string TestNameOf(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            name += c;
        } else {
            name += '_';
            Tarnwick::Shared::Text::AppendHex(name, byte, 2);
        }
    }
    return name.empty() ? "Empty" : name;
}

TBytes ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checking the stream's state after writing catches both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

TBytes ToBytes(std::string_view text)
{
    return TBytes(text.begin(), text.end());
}

TBytes PatternBytes(std::size_t size, std::uint32_t seed)
{
    // The same size and seed always give the same bytes; each byte is the low eight bits of one
    // generator output.
    std::mt19937 generator(seed);
    TBytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Stores little-endian through at(), so writing past the end throws. For example, Put32 stores
// 0x04034B50 as 50 4B 03 04 by writing two Put16 halves.
void Put16(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Put32(TBytes& bytes, std::size_t offset, std::uint32_t value)
{
    Put16(bytes, offset, value & 0xFFFFu);
    Put16(bytes, offset + 2, value >> 16);
}

std::uint16_t Get16(const TBytes& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::uint32_t Get32(const TBytes& bytes, std::size_t offset)
{
    return Get16(bytes, offset) | (static_cast<std::uint32_t>(Get16(bytes, offset + 2)) << 16);
}

TBytes MakePe(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sections, std::uint16_t optionalHeaderSize)
{
    // The DOS header gets "MZ" and, at 0x3C, the PE header offset 0x80. Then come the signature,
    // machine 0x8664, the section count at +6 and the optional header size at +20; the optional
    // header itself stays zero. The 40-byte section entries follow it, with the raw size at +16
    // and the raw offset at +20.
    constexpr std::size_t peOffset = 0x80;
    const std::size_t table = peOffset + 4 + 20 + optionalHeaderSize;
    // The buffer must reach past both the entries and each section's data. For one section {0x200,
    // 0x100} with optionalHeaderSize 0xF0, the table starts at 0x188 and ends at 0x1B0, but the
    // data ends at 0x300, so the image is 0x300 bytes.
    std::size_t end = table + 40 * sections.size();
    for (const auto& [pointer, size] : sections)
        end = std::max<std::size_t>(end, std::size_t{pointer} + size);
    TBytes bytes(end, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3C, peOffset);
    std::memcpy(bytes.data() + peOffset, "PE\0\0", 4);
    Put16(bytes, peOffset + 4, 0x8664);
    Put16(bytes, peOffset + 4 + 2, static_cast<std::uint32_t>(sections.size()));
    Put16(bytes, peOffset + 4 + 16, optionalHeaderSize);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t header = table + 40 * i;
        std::memcpy(bytes.data() + header, ".sect", 5);
        Put32(bytes, header + 16, sections[i].second);
        Put32(bytes, header + 20, sections[i].first);
    }
    return bytes;
}

namespace {

// Writes the low width bytes of a value in the chosen byte order, first growing the caller's
// buffer with zeros if needed. Put(0, 0x0102, 2) gives 02 01, or 01 02 when big-endian.
class TEndianWriter {
public:
    TEndianWriter(TBytes& bytes, bool bigEndian) : FBytes(bytes), FBig(bigEndian) {}
    void Put(std::uint64_t offset, std::uint64_t value, std::size_t width)
    {
        if (offset + width > FBytes.size())
            FBytes.resize(offset + width, 0);
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = FBig ? width - 1 - i : i;
            FBytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

private:
    TBytes& FBytes;
    bool FBig;
};

} // namespace

TBytes MakeElf(int bits, bool bigEndian, const std::vector<TElfSegment>& segments,
               const std::vector<TElfSection>& sections, std::uint64_t sectionTableOffset)
{
    // Header, program header and section header sizes for the two layouts. The ident bytes then
    // give class, byte order and version, and each field is written at that layout's offset.
    const bool is64 = bits == 64;
    const std::size_t word = is64 ? 8 : 4;
    const std::uint64_t headerSize = is64 ? 64 : 52;
    const std::uint64_t phEntSize = is64 ? 56 : 32;
    const std::uint64_t shEntSize = is64 ? 64 : 40;
    TBytes bytes(headerSize, 0);
    TEndianWriter w(bytes, bigEndian);
    std::memcpy(bytes.data(),
                "\x7F"
                "ELF",
                4);
    bytes[4] = is64 ? 2 : 1;
    bytes[5] = bigEndian ? 2 : 1;
    bytes[6] = 1;
    const std::uint64_t phOff = segments.empty() ? 0 : headerSize;
    w.Put(is64 ? 0x20 : 0x1C, phOff, word);
    w.Put(is64 ? 0x28 : 0x20, sections.empty() ? 0 : sectionTableOffset, word);
    w.Put(is64 ? 0x34 : 0x28, headerSize, 2);
    w.Put(is64 ? 0x36 : 0x2A, phEntSize, 2);
    w.Put(is64 ? 0x38 : 0x2C, segments.size(), 2);
    w.Put(is64 ? 0x3A : 0x2E, shEntSize, 2);
    w.Put(is64 ? 0x3C : 0x30, sections.size(), 2);

    std::uint64_t end = headerSize + phEntSize * segments.size();
    // Program headers follow the ELF header directly, each of type 1 (loadable) with its offset
    // and file size. A segment at 0x1000 of 0x20 bytes stretches the image to 0x1020.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::uint64_t h = phOff + phEntSize * i;
        w.Put(h, 1, 4);
        w.Put(h + (is64 ? 0x08 : 0x04), segments[i].Offset, word);
        w.Put(h + (is64 ? 0x20 : 0x10), segments[i].FileSize, word);
        end = std::max(end, segments[i].Offset + segments[i].FileSize);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::uint64_t h = sectionTableOffset + shEntSize * i;
        w.Put(h + 4, sections[i].Type, 4);
        w.Put(h + (is64 ? 0x18 : 0x10), sections[i].Offset, word);
        w.Put(h + (is64 ? 0x20 : 0x14), sections[i].Size, word);
        // Type 8 sections take no bytes in the file, so their size does not stretch the image.
        if (sections[i].Type != 8)
            end = std::max(end, sections[i].Offset + sections[i].Size);
    }
    if (!sections.empty())
        end = std::max(end, sectionTableOffset + shEntSize * sections.size());
    // The writer has already grown the buffer for every header it wrote; this resize covers the
    // data ranges and the section table.
    bytes.resize(std::max<std::uint64_t>(bytes.size(), end), 0);
    return bytes;
}

namespace {

TBytes Deflate(const TBytes& data)
{
    z_stream stream{};
    // Level 9 with raw deflate: negative window bits leave out the zlib header and trailer, as ZIP
    // entries hold the stream bare. deflateBound sizes the output so that a single Z_FINISH call
    // completes.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    TBytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

TBytes MakeZip(const std::vector<TFixtureEntry>& entries)
{
    TBytes zip;
    TBytes central;
    auto append = [](TBytes& target, const TBytes& part) { target.insert(target.end(), part.begin(), part.end()); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TFixtureEntry& e = entries[i];
        // A test may put a wrong CRC into the headers, while the encryption check byte below
        // always uses the real one.
        const std::uint32_t crc =
            e.OverrideCrc ? e.Crc
                          : static_cast<std::uint32_t>(crc32(0, e.Data.data(), static_cast<uInt>(e.Data.size())));
        const std::uint32_t realCrc =
            static_cast<std::uint32_t>(crc32(0, e.Data.data(), static_cast<uInt>(e.Data.size())));
        TBytes body = e.Method == 8 ? Deflate(e.Data) : e.Data;
        if (!e.Password.empty()) {
            // Encrypted bodies start with twelve header bytes, seeded by HeaderSeed or by default
            // by index + 7. The last of these is the check byte, derived from flags, time and the
            // real CRC, and the header and body are encrypted together.
            TBytes header = PatternBytes(12, e.HeaderSeed.value_or(static_cast<std::uint32_t>(i + 7)));
            header[11] = Shared::ZipCheckByte(e.Flags, e.DosTime, realCrc);
            header.insert(header.end(), body.begin(), body.end());
            Shared::TZipCrypto(e.Password).Encrypt(header.data(), header.size());
            body = std::move(header);
        }
        // The compressed size is the body as written, encryption header included; the uncompressed
        // size may be overridden.
        const std::uint32_t size = e.OverrideSize ? e.UncompressedSize : static_cast<std::uint32_t>(e.Data.size());
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());

        // A 30-byte local header followed by the name, with no extra field. Its offset goes into
        // the central record at 42.
        TBytes local(30, 0);
        Put32(local, 0, 0x04034B50u);
        Put16(local, 4, 20);
        Put16(local, 6, e.Flags);
        Put16(local, 8, e.Method);
        Put16(local, 10, e.DosTime);
        Put16(local, 12, e.DosDate);
        Put32(local, 14, crc);
        Put32(local, 18, static_cast<std::uint32_t>(body.size()));
        Put32(local, 22, size);
        Put16(local, 26, static_cast<std::uint32_t>(e.Name.size()));
        append(local, ToBytes(e.Name));
        append(zip, local);
        append(zip, body);

        // The 46-byte central record repeats the local fields, shifted by two because it has two
        // version fields.
        TBytes record(46, 0);
        Put32(record, 0, 0x02014B50u);
        Put16(record, 4, 20);
        Put16(record, 6, 20);
        Put16(record, 8, e.Flags);
        Put16(record, 10, e.Method);
        Put16(record, 12, e.DosTime);
        Put16(record, 14, e.DosDate);
        Put32(record, 16, crc);
        Put32(record, 20, static_cast<std::uint32_t>(body.size()));
        Put32(record, 24, size);
        Put16(record, 28, static_cast<std::uint32_t>(e.Name.size()));
        Put32(record, 42, offset);
        append(record, ToBytes(e.Name));
        append(central, record);
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(zip.size());
    append(zip, central);
    // The 22-byte end record holds the entry count twice, the central directory's size and offset,
    // and no comment.
    TBytes end(22, 0);
    Put32(end, 0, 0x06054B50u);
    Put16(end, 8, static_cast<std::uint32_t>(entries.size()));
    Put16(end, 10, static_cast<std::uint32_t>(entries.size()));
    Put32(end, 12, static_cast<std::uint32_t>(central.size()));
    Put32(end, 16, centralOffset);
    append(zip, end);
    return zip;
}

} // namespace Tarnwick::Test
