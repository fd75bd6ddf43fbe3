/*
 * Tests the resource reader and writer of a PE image against a real probe program: reading its
 * compiled resources, rewriting them unchanged, growing them, deleting one language, and refusing
 * damaged headers or resource directories. Helpers parse the section table and optional header on
 * their own, so tests compare header fields and byte ranges of the original and rewritten files
 * without trusting the code under test. The fixture loads the probe's bytes once per test. Each
 * test then copies them into a TPeImage, edits the TPeResources it reads, writes them back and
 * reparses the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "shared/exe/ExeUtils.h"
#include "shared/exe/PeResources.h"
#include "shared/exe/VersionInfo.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

// The probe is a real Windows program built with the runtime's resource
// script, beside the test program.
fs::path ProbePath()
{
    // SetUp asserts that this file exists, so a missing probe fails each fixture test before any
    // bytes are read.
    return TExeUtils::GetOwnExePath().parent_path() / "twk-resource-probe.exe";
}

struct TSectionRow {
    std::string Name;
    // Read from offsets 8, 12, 16 and 20 of each 40-byte section header.
    std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
};

struct THeaders {
    // File offset of the optional header, which the tests use as the base for header field
    // offsets.
    std::size_t Optional = 0;
    std::vector<TSectionRow> Sections;
};

THeaders ReadHeaders(const TBytes& pe)
{
    THeaders h;
    // Offset 0x3C holds the file offset of the PE signature; the 4-byte signature plus the 20-byte
    // file header puts the optional header 24 bytes further on.
    const std::size_t at = Get32(pe, 0x3C);
    h.Optional = at + 24;
    // SizeOfOptionalHeader sits 20 bytes past the signature, and the section table follows the
    // optional header directly.
    const std::size_t table = h.Optional + Get16(pe, at + 20);
    for (std::size_t i = 0; i < Get16(pe, at + 6); ++i) {
        const std::size_t s = table + 40 * i;
        // A section name fills 8 bytes with no terminator when it is exactly 8 long, so strnlen
        // caps the read at 8.
        h.Sections.push_back({std::string(reinterpret_cast<const char*>(&pe[s]), strnlen(reinterpret_cast<const char*>(&pe[s]), 8)),
                              Get32(pe, s + 8), Get32(pe, s + 12), Get32(pe, s + 16), Get32(pe, s + 20)});
    }
    return h;
}

const TSectionRow& SectionNamed(const THeaders& h, const std::string& name)
{
    for (const auto& s : h.Sections)
        if (s.Name == name)
            return s;
    // Throwing turns a missing section into a test failure instead of a reference to nothing.
    throw std::runtime_error("no section " + name);
}

TBytes Slice(const TBytes& bytes, std::size_t offset, std::size_t size)
{
    // Copies [offset, offset + size); callers pass ranges inside the buffer.
    return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

class PeResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion failure here stops the test before FOriginal is used.
        ASSERT_TRUE(fs::exists(ProbePath())) << ProbePath() << " was not built";
        FOriginal = ReadFileBytes(ProbePath());
    }
    TBytes FOriginal;
};

TEST_F(PeResourcesTest, ReadsTheRuntimeResourcesAsCompiled)
{
    const TPeResources resources = TPeImage(FOriginal).ReadResources();
    ASSERT_NE(resources.Find(TResId::FromId(RtGroupIcon), TResId::FromName(u"MAINICON"), 1033), nullptr);
    ASSERT_NE(resources.Find(TResId::FromId(RtVersion), TResId::FromId(1), 1033), nullptr);
    EXPECT_EQ(resources.Languages(TResId::FromId(RtIcon), TResId::FromId(1)), std::vector<std::uint16_t>{1033});
}

TEST_F(PeResourcesTest, RewritingTheSameResourcesKeepsEveryOtherByte)
{
    TPeImage image(FOriginal);
    const TPeResources before = image.ReadResources();
    image.WriteResources(before);
    const TBytes& after = image.Bytes();
    ASSERT_EQ(after.size(), FOriginal.size());
    const THeaders h = ReadHeaders(FOriginal);
    const TSectionRow& rsrc = SectionNamed(h, ".rsrc");
    // Headers up to the checksum, everything outside the resource section.
    EXPECT_EQ(Slice(after, 0, h.Optional + 64), Slice(FOriginal, 0, h.Optional + 64));
    EXPECT_EQ(Slice(after, h.Optional + 68, rsrc.PointerToRawData - h.Optional - 68 - 0),
              Slice(FOriginal, h.Optional + 68, rsrc.PointerToRawData - h.Optional - 68));
    // Anything after the resource section's raw data, such as later sections, must also come
    // through unchanged.
    const std::size_t end = rsrc.PointerToRawData + rsrc.SizeOfRawData;
    EXPECT_EQ(Slice(after, end, after.size() - end), Slice(FOriginal, end, FOriginal.size() - end));
    const TPeResources reread = TPeImage(after).ReadResources();
    // Items are compared by index, so a write and a reread must keep the items in their order.
    ASSERT_EQ(reread.Items.size(), before.Items.size());
    for (std::size_t i = 0; i < before.Items.size(); ++i)
        EXPECT_EQ(reread.Items[i].Data, before.Items[i].Data) << i;
}

TEST_F(PeResourcesTest, GrowingMovesTheRelocationsAndFixesTheHeaders)
{
    TPeImage image(FOriginal);
    TPeResources resources = image.ReadResources();
    // 300000 pattern bytes under a named type with ID 5 and language 0, to make the resource
    // section grow.
    const TBytes big = PatternBytes(300000, 7);
    resources.Set(TResId::FromName(u"BLOB"), TResId::FromId(5), 0, big);
    image.WriteResources(resources);
    const TBytes& after = image.Bytes();

    const THeaders oldH = ReadHeaders(FOriginal);
    const THeaders newH = ReadHeaders(after);
    const TSectionRow& oldReloc = SectionNamed(oldH, ".reloc");
    const TSectionRow& newReloc = SectionNamed(newH, ".reloc");
    const TSectionRow& newRsrc = SectionNamed(newH, ".rsrc");
    // SectionAlignment is at optional + 32 and FileAlignment at optional + 36.
    const std::uint32_t sectionAlignment = Get32(after, newH.Optional + 32);
    const std::uint32_t fileAlignment = Get32(after, newH.Optional + 36);

    EXPECT_GE(newRsrc.VirtualSize, 300000u);
    EXPECT_EQ(newRsrc.SizeOfRawData % fileAlignment, 0u);
    // The grown resources push .reloc to a higher, section-aligned address past their virtual end.
    EXPECT_GE(newReloc.VirtualAddress, newRsrc.VirtualAddress + newRsrc.VirtualSize);
    EXPECT_EQ(newReloc.VirtualAddress % sectionAlignment, 0u);
    // Raw data stays packed: .reloc starts right where the resource data ends in the file.
    EXPECT_EQ(newReloc.PointerToRawData, newRsrc.PointerToRawData + newRsrc.SizeOfRawData);
    EXPECT_EQ(Slice(after, newReloc.PointerToRawData, newReloc.SizeOfRawData),
              Slice(FOriginal, oldReloc.PointerToRawData, oldReloc.SizeOfRawData));
    // Data directories: resources and base relocations follow their sections.
    const std::size_t dirs = newH.Optional + 112;
    // Data directories start at optional + 112 in a PE32+ header, each entry holding an RVA and a
    // size in 8 bytes; entry 2 is resources (its size at + 4) and entry 5 is base relocations.
    EXPECT_EQ(Get32(after, dirs + 8 * 2 + 4), newRsrc.VirtualSize);
    // The relocation directory keeps its offset inside the moved section.
    EXPECT_EQ(Get32(after, dirs + 8 * 5) - newReloc.VirtualAddress,
              Get32(FOriginal, dirs + 8 * 5) - oldReloc.VirtualAddress);
    // SizeOfImage is the end of the last section rounded up to SectionAlignment; for example,
    // .reloc at 0x60000 with size 0x1200 and alignment 0x1000 gives 0x62000.
    EXPECT_EQ(Get32(after, newH.Optional + 56),
              (newReloc.VirtualAddress + newReloc.VirtualSize + sectionAlignment - 1) / sectionAlignment *
                  sectionAlignment);
    // A zero checksum in the probe would make the checksum checks meaningless.
    ASSERT_NE(Get32(FOriginal, newH.Optional + 64), 0u);
    // ComputeChecksum is given the CheckSum field's offset, and the stored value must equal its
    // result.
    EXPECT_EQ(Get32(after, newH.Optional + 64), TPeImage::ComputeChecksum(after, newH.Optional + 64));
    EXPECT_EQ(Get32(FOriginal, oldH.Optional + 64), TPeImage::ComputeChecksum(FOriginal, oldH.Optional + 64));
    // Sections before the resources did not move.
    for (std::size_t i = 0; i + 2 < newH.Sections.size(); ++i)
        EXPECT_EQ(Slice(after, newH.Sections[i].PointerToRawData, newH.Sections[i].SizeOfRawData),
                  Slice(FOriginal, oldH.Sections[i].PointerToRawData, oldH.Sections[i].SizeOfRawData))
            << newH.Sections[i].Name;

    const TPeResources reread = TPeImage(after).ReadResources();
    // Reparsing the written bytes proves the blob can be read back, not just that it was placed.
    const TPeResource* blob = reread.Find(TResId::FromName(u"BLOB"), TResId::FromId(5), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->Data, big);
}

TEST_F(PeResourcesTest, DeletesOneLanguageOfAResource)
{
    TPeImage image(FOriginal);
    TPeResources resources = image.ReadResources();
    const TResId type = TResId::FromId(RtVersion);
    const TResId name = TResId::FromId(1);
    // Adds language 0 beside the compiled 1033 under the same type and name.
    resources.Set(type, name, 0, {1, 2, 3});
    image.WriteResources(resources);
    TPeResources reread = TPeImage(image.Bytes()).ReadResources();
    // Languages come back in ascending order.
    EXPECT_EQ(reread.Languages(type, name), (std::vector<std::uint16_t>{0, 1033}));
    EXPECT_TRUE(reread.Delete(type, name, 1033));
    // A second delete of the same language finds nothing and returns false.
    EXPECT_FALSE(reread.Delete(type, name, 1033));
    image.WriteResources(reread);
    EXPECT_EQ(TPeImage(image.Bytes()).ReadResources().Languages(type, name), std::vector<std::uint16_t>{0});
}

struct THeaderCase {
    const char* Name;
    std::size_t OptionalOffset; // field offset inside the optional header
    // Written over the header field with Put32.
    std::uint32_t Value;
};

// Alignments a rewrite would trust to size the grown file.
const THeaderCase HeaderCases[] = {
    {"HugeFileAlignment", 36, 0x80000000u},
    {"FileAlignmentNotAPowerOfTwo", 36, 0x300},
    {"ZeroFileAlignment", 36, 0},
    {"SectionAlignmentBelowFileAlignment", 32, 0x100},
    {"ZeroSectionAlignment", 32, 0},
};

// Derives from the fixture so that FOriginal holds the probe's bytes.
class HeaderDamageTest : public PeResourcesTest, public ::testing::WithParamInterface<THeaderCase> {};

TEST_P(HeaderDamageTest, IsRefusedBeforeAnyRewrite)
{
    // The undamaged image must load, so a throw below can only come from the damaged field.
    ASSERT_NO_THROW(TPeImage{FOriginal});
    TBytes damaged = FOriginal;
    Put32(damaged, ReadHeaders(damaged).Optional + GetParam().OptionalOffset, GetParam().Value);
    EXPECT_THROW(TPeImage{damaged}, EPeResourceError);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderDamageTest, ::testing::ValuesIn(HeaderCases),
                         [](const ::testing::TestParamInfo<THeaderCase>& param) { return param.param.Name; });

// A resource directory built by hand: one type, one name, one language.
TBytes TinyDirectory()
{
    // Layout: type directory at 0, name directory at 24, language directory at 48, data entry at
    // 72, four data bytes at 88; 104 bytes in all.
    TBytes d(16 + 8 + 16 + 8 + 16 + 8 + 16 + 4, 0);
    // Offset 14 is the directory's count of ID entries.
    Put16(d, 14, 1);
    Put32(d, 16, 3);
    // The high bit marks a subdirectory; the low bits give its offset in the section.
    Put32(d, 20, 0x80000000u | 24);
    Put16(d, 24 + 14, 1);
    Put32(d, 40, 1);
    Put32(d, 44, 0x80000000u | 48);
    Put16(d, 48 + 14, 1);
    Put32(d, 64, 1033);
    // Without the high bit, the entry points at the data entry at 72.
    Put32(d, 68, 72);
    // With the section based at RVA 0x1000, this RVA lands on offset 88, and the size below covers
    // the last 4 bytes.
    Put32(d, 72, 0x1000 + 88); // data RVA
    Put32(d, 76, 4);
    return d;
}

struct TDirectoryCase {
    const char* Name;
    void (*Damage)(TBytes&);
};

const TDirectoryCase DirectoryCases[] = {
    {"SubdirectoryPastTheEnd", [](TBytes& d) { Put32(d, 20, 0x80000000u | 4000); }},
    {"DirectoryPointingAtItself", [](TBytes& d) { Put32(d, 20, 0x80000000u); }},
    {"DataEntryAtTheTypeLevel", [](TBytes& d) { Put32(d, 20, 72); }},
    {"DataOutsideTheImage", [](TBytes& d) { Put32(d, 72, 0x9000); }},
    {"DataSizeBeyondTheSection", [](TBytes& d) { Put32(d, 76, 0xFFFFFFF0u); }},
    {"NamePastTheEnd", [](TBytes& d) { Put32(d, 40, 0x80000000u | 90); }},
    {"EntryCountBeyondTheSection", [](TBytes& d) { Put16(d, 14, 0xFFFF); }},
};

class DirectoryDamageTest : public ::testing::TestWithParam<TDirectoryCase> {};

TEST_P(DirectoryDamageTest, IsRefused)
{
    TBytes d = TinyDirectory();
    // The undamaged directory must parse to exactly one item, so each case's throw comes from its
    // own damage.
    ASSERT_EQ(ParseResourceDirectory(d.data(), d.size(), 0x1000, nullptr, nullptr).Items.size(), 1u);
    GetParam().Damage(d);
    EXPECT_THROW(ParseResourceDirectory(d.data(), d.size(), 0x1000, nullptr, nullptr), EPeResourceError);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryDamageTest, ::testing::ValuesIn(DirectoryCases),
                         [](const ::testing::TestParamInfo<TDirectoryCase>& param) { return param.param.Name; });

// Every directory of a built resource section, by its path of keys, with
// the keys of its entries as the file lists them: names as text, IDs as
// "#<number>". Fails where a directory's counts of named and ID entries do
// not describe its entries.
using TListing = std::map<std::string, std::vector<std::string>>;

void ListDirectory(const TBytes& section, std::size_t offset, const std::string& path, TListing& listing)
{
    constexpr std::uint32_t HighBit = 0x80000000u;
    // Offset 12 counts named entries and offset 14 counts ID entries; the entries follow the
    // 16-byte header.
    const std::size_t named = Get16(section, offset + 12);
    const std::size_t ids = Get16(section, offset + 14);
    // Creates the path's entry even when the directory holds no entries.
    auto& keys = listing[path];
    for (std::size_t i = 0; i < named + ids; ++i) {
        const std::size_t entry = offset + 16 + 8 * i;
        const std::uint32_t key = Get32(section, entry);
        // Named entries must all come before ID entries, as the two counts say.
        EXPECT_EQ((key & HighBit) != 0, i < named) << path << " entry " << i << ": names come first, as counted";
        std::string text;
        if (key & HighBit) {
            const std::size_t at = key & ~HighBit;
            // A name is a 16-bit length followed by that many UTF-16 units; each unit is narrowed
            // to a char, which keeps ASCII names as they are.
            for (std::size_t c = 0; c < Get16(section, at); ++c)
                text += static_cast<char>(Get16(section, at + 2 + 2 * c));
        } else {
            text = "#" + std::to_string(key);
        }
        keys.push_back(text);
        const std::uint32_t target = Get32(section, entry + 4);
        // Only subdirectories are walked; data entries add nothing beyond their key.
        if (target & HighBit)
            ListDirectory(section, target & ~HighBit, path + "/" + text, listing);
    }
}

TEST(PeResourceSection, EachDirectoryListsNamesInOrderThenIdsInOrder)
{
    // Names as the resource compiler writes them, in capitals.
    const auto name = [](const char16_t* text) { return TResId::FromName(text); };
    const auto id = [](std::uint16_t value) { return TResId::FromId(value); };
    TPeResources resources;
    // Items are set out of order and with repeats under one type, so the listing shows the
    // builder's sorting.
    resources.Set(id(RtGroupIcon), id(7), 1033, {1});
    resources.Set(name(u"ZED"), id(5), 0, {2});
    resources.Set(id(RtIcon), id(2), 1033, {3});
    resources.Set(name(u"ZED"), name(u"B"), 0, {4});
    resources.Set(id(RtGroupIcon), name(u"MAINICON"), 1033, {5});
    resources.Set(name(u"ALPHA"), id(1), 1033, {6});
    resources.Set(id(RtIcon), id(1), 1033, {7});
    resources.Set(name(u"ZED"), name(u"A"), 0, {8});
    resources.Set(name(u"ALPHA"), id(1), 0, {9});

    TListing listing;
    // The section is built for RVA 0x1000 and walked from its root at offset 0.
    ListDirectory(BuildResourceSection(resources, 0x1000), 0, "", listing);
    // Names come in alphabetical order and before IDs; IDs and languages ascend, for example
    // ALPHA's languages come out as 0 and then 1033.
    const TListing expected = {
        {"", {"ALPHA", "ZED", "#3", "#14"}},
        {"/ALPHA", {"#1"}},
        {"/ALPHA/#1", {"#0", "#1033"}},
        {"/ZED", {"A", "B", "#5"}},
        {"/ZED/A", {"#0"}},
        {"/ZED/B", {"#0"}},
        {"/ZED/#5", {"#0"}},
        {"/#3", {"#1", "#2"}},
        {"/#3/#1", {"#1033"}},
        {"/#3/#2", {"#1033"}},
        {"/#14", {"MAINICON", "#7"}},
        {"/#14/MAINICON", {"#1033"}},
        {"/#14/#7", {"#1033"}},
    };
    EXPECT_EQ(listing, expected);
}

} // namespace
