#include <gtest/gtest.h>

#include "shared/exe/ExeImage.h"
#include "shared/exe/ExeUtils.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;

std::uint64_t EndOf(const TBytes& bytes)
{
    return GetImageEnd(TBufferImageSource(bytes.data(), bytes.size()));
}

TEST(PeImageEnd, IsTheLargestRawDataEndOverTheSectionTable)
{
    struct TCase {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> Sections;
        std::uint64_t End;
    };
    const TCase cases[] = {
        {{}, 0},
        {{{0x400, 0x200}}, 0x600},
        // Not the last section: the one reaching furthest counts.
        {{{0x400, 0x1000}, {0x1400, 0x200}, {0x1000, 0x100}}, 0x1600},
        // A section without raw data (.bss) adds nothing.
        {{{0x400, 0x200}, {0, 0}}, 0x600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndOf(MakePe(c.Sections)), c.End);
}

TEST(PeImageEnd, FollowsTheOptionalHeaderSize)
{
    EXPECT_EQ(EndOf(MakePe({{0x800, 0x10}}, 112)), 0x810u);
    EXPECT_EQ(EndOf(MakePe({{0x800, 0x10}}, 0)), 0x810u);
}

TEST(PeImageEnd, DoesNotWrapPast4GiB)
{
    TBytes pe = MakePe({{0x400, 0x200}});
    // Rewrite the section to claim pointer 0xFFFFFF00 + size 0x200.
    const std::size_t header = 0x80 + 4 + 20 + 240;
    Put32(pe, header + 16, 0x200);
    Put32(pe, header + 20, 0xFFFFFF00u);
    EXPECT_EQ(EndOf(pe), 0x100000100ull);
}

TEST(ElfImageEnd, CoversTablesSectionsAndSegments)
{
    struct TCase {
        const char* Name;
        int Bits;
        bool BigEndian;
        std::vector<TElfSegment> Segments;
        std::vector<TElfSection> Sections;
        std::uint64_t SectionTable;
        std::uint64_t End;
    };
    const TCase cases[] = {
        {"section table last", 64, false, {{0, 0x1000}}, {{1, 0x1000, 0x500}}, 0x2000, 0x2000 + 64},
        {"section data last", 64, false, {}, {{1, 0x3000, 0x800}}, 0x100, 0x3800},
        {"nobits section ignored", 64, false, {}, {{1, 0x200, 0x10}, {8, 0x9000, 0x1000}}, 0x300, 0x300 + 2 * 64},
        {"segment beyond sections", 64, false, {{0, 0x5000}}, {{1, 0x100, 0x10}}, 0x200, 0x5000},
        {"32-bit little-endian", 32, false, {{0, 0x400}}, {{1, 0x400, 0x40}}, 0x480, 0x480 + 40},
        {"32-bit big-endian", 32, true, {}, {{1, 0x600, 0x20}}, 0x100, 0x620},
        {"64-bit big-endian", 64, true, {{0x40, 0x700}}, {}, 0, 0x740},
        {"only the header", 64, false, {}, {}, 0, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndOf(MakeElf(c.Bits, c.BigEndian, c.Segments, c.Sections, c.SectionTable)), c.End) << c.Name;
}

TEST(ImageEnd, RejectsDamagedAndForeignFilesWithAClearError)
{
    TBytes truncatedPe = MakePe({{0x400, 0x200}, {0x600, 0x200}});
    truncatedPe.resize(0x80 + 4 + 20 + 240 + 50); // section table cut short
    TBytes noSignature = MakePe({{0x400, 0x200}});
    noSignature[0x81] = 'X';
    TBytes peOffsetOutside = MakePe({});
    Put32(peOffsetOutside, 0x3C, 0x7FFFFFF0);
    TBytes elfTableOutside = MakeElf(64, false, {}, {{1, 0x100, 0x10}}, 0x200);
    elfTableOutside.resize(0x210);
    TBytes elfBadClass = MakeElf(64, false, {}, {}, 0);
    elfBadClass[4] = 3;

    const std::pair<const char*, TBytes> cases[] = {
        {"empty", {}},
        {"text", ToBytes("#!/bin/sh\necho hello\n")},
        {"truncated PE section table", truncatedPe},
        {"no PE signature", noSignature},
        {"PE offset outside the file", peOffsetOutside},
        {"ELF section table outside the file", elfTableOutside},
        {"ELF unknown class", elfBadClass},
        {"MZ only", ToBytes("MZ")},
    };
    for (const auto& [name, bytes] : cases) {
        try {
            EndOf(bytes);
            ADD_FAILURE() << name << ": accepted";
        } catch (const EExeImageError& error) {
            EXPECT_NE(std::string(error.what()).find("image"), std::string::npos) << name << ": " << error.what();
        }
    }
}

// A PE32+ image of one section ending at 0x600, `appended` bytes behind it,
// and a security directory entry naming (offset, size).
TBytes SignedPe(std::size_t appended, std::uint32_t tableOffset, std::uint32_t tableSize,
                std::uint32_t directoryCount = 16)
{
    constexpr std::size_t optionalHeader = 0x80 + 4 + 20;
    TBytes pe = MakePe({{0x400, 0x200}}, 240);
    Put16(pe, optionalHeader, 0x20B);
    Put32(pe, optionalHeader + 108, directoryCount);
    Put32(pe, optionalHeader + 112 + 4 * 8, tableOffset);
    Put32(pe, optionalHeader + 112 + 4 * 8 + 4, tableSize);
    pe.resize(pe.size() + appended, 0x5A);
    return pe;
}

TEST(AppendedDataEnd, StopsAtACertificateTableThatEndsTheFile)
{
    struct TCase {
        const char* Name;
        TBytes Image;
        std::uint64_t End;
    };
    const TCase cases[] = {
        // A signature added behind a payload of 0x100 bytes.
        {"signed app", SignedPe(0x100 + 0x40, 0x700, 0x40), 0x700},
        // A signed runtime: the table right behind the image, no payload.
        {"signed runtime", SignedPe(0x40, 0x600, 0x40), 0x600},
        {"unsigned", SignedPe(0x100, 0, 0), 0x700},
        // A table that does not end the file (data was appended after
        // signing) or lies inside the image is no signature of the file.
        {"data after the table", SignedPe(0x180, 0x700, 0x40), 0x780},
        {"table inside the image", SignedPe(0x100, 0x500, 0x200), 0x700},
        {"table past the end", SignedPe(0x100, 0x900, 0x40), 0x700},
        // Too few data directories to hold the security entry.
        {"four directories", SignedPe(0x100 + 0x40, 0x700, 0x40, 4), 0x740},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAppendedDataEnd(TBufferImageSource(c.Image.data(), c.Image.size())), c.End) << c.Name;
    // This program (ELF, or an unsigned PE) carries nothing behind its end.
    const TBytes self = ReadFileBytes(TExeUtils::GetOwnExePath());
    EXPECT_EQ(GetAppendedDataEnd(TBufferImageSource(self.data(), self.size())), self.size());
}

TEST(AppendedDataEnd, APayloadBeforeTheSignatureIsWhatTheExecutableCarries)
{
    const TTempDir dir;
    const auto path = dir.Path() / "signed.exe";
    WriteFileBytes(path, SignedPe(0x100 + 0x40, 0x700, 0x40));
    TExeUtils exe(path);
    EXPECT_EQ(exe.GetPayloadLength(), 0x100);
    WriteFileBytes(path, SignedPe(0x40, 0x600, 0x40));
    EXPECT_FALSE(TExeUtils(path).ExeHasAttachedStub());
}

TEST(ImageEnd, OfThisVeryProgramIsItsFileSize)
{
    const auto self = TExeUtils::GetOwnExePath();
    EXPECT_EQ(GetImageEnd(TFileImageSource(self)), std::filesystem::file_size(self));
}

} // namespace
