/*
 * Checks icon replacement and version-information updates on a copy of a small probe executable
 * built beside the tests. Each test copies the probe into a temporary folder, keeps its original
 * bytes, acts through TExeUtils, then re-reads the file and inspects its resources with TPeImage
 * and TPeResources. Failing cases must throw EExeError with an exact message, or return false, and
 * leave the file byte for byte as before. Damaged executables are made by editing the probe's
 * resources and writing them back first.
 */
#include <gtest/gtest.h>

#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "shared/exe/ExeUtils.h"
#include "shared/exe/PeResources.h"
#include "shared/exe/VersionInfo.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

// Keys used throughout: the icon group named MAINICON and the icon type its entries point into.
const TResId GroupIcon = TResId::FromId(RtGroupIcon);
const TResId Icon = TResId::FromId(RtIcon);
const TResId MainIcon = TResId::FromName(u"MAINICON");

// An icon file: the header, one directory entry per image, then the images.
TBytes MakeIcon(const std::vector<std::size_t>& imageSizes)
{
    // Follows the ICO layout: a 6-byte header (reserved, type 1, count), one 16-byte entry per
    // image (width, height, colours, reserved, planes, bit count, size, offset), then the image
    // data. For sizes {40, 300, 1000} the header takes 6 + 48 = 54 bytes and the images sit at 54,
    // 94 and 394.
    const std::size_t count = imageSizes.size();
    TBytes icon(6 + 16 * count, 0);
    Put16(icon, 2, 1);
    Put16(icon, 4, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        icon[entry] = static_cast<std::uint8_t>(16 * (i + 1));
        icon[entry + 1] = static_cast<std::uint8_t>(16 * (i + 1));
        Put16(icon, entry + 4, 1);
        Put16(icon, entry + 6, 32);
        Put32(icon, entry + 8, static_cast<std::uint32_t>(imageSizes[i]));
        // Here icon.size() is the header plus all earlier images, because the header was sized for
        // every entry up front and each image is appended right after its entry is filled.
        Put32(icon, entry + 12, static_cast<std::uint32_t>(icon.size()));
        const TBytes image = PatternBytes(imageSizes[i], static_cast<std::uint32_t>(i + 1));
        icon.insert(icon.end(), image.begin(), image.end());
    }
    return icon;
}

// Reads a version string as UTF-16 up to the slot's length or the first zero, turning anything
// outside ASCII into '?'; a path that is not found reads as <missing>.
std::string ReadSlot(const TBytes& block, const std::string& path)
{
    const auto slot = FindVersionValue(block, path);
    if (!slot)
        return "<missing>";
    std::string text;
    for (std::size_t i = 0; i < slot->Characters; ++i) {
        const std::uint16_t c = Get16(block, slot->Offset + 2 * i);
        if (c == 0)
            break;
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

class ExeResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probe must be built next to this test binary; copying it gives each test its own
        // file to change.
        const fs::path probe = TExeUtils::GetOwnExePath().parent_path() / "twk-resource-probe.exe";
        ASSERT_TRUE(fs::exists(probe)) << probe << " was not built";
        FExe = FDir / "app.exe";
        fs::copy_file(probe, FExe);
        FOriginal = ReadFileBytes(FExe);
    }

    TPeResources Resources() const { return TPeImage(ReadFileBytes(FExe)).ReadResources(); }

    void ExpectFailureLeavesExe(const TBytes& icon, const std::string& message)
    {
        const fs::path ico = FDir / "icon.ico";
        WriteFileBytes(ico, icon);
        try {
            TExeUtils::ChangeExeIcon(FExe, ico);
            ADD_FAILURE() << "accepted, expected " << message;
        } catch (const EExeError& error) {
            // The message is matched exactly; an exception of another type is not caught here and
            // fails the test.
            EXPECT_EQ(std::string(error.what()), message);
        }
        EXPECT_EQ(ReadFileBytes(FExe), FOriginal);
    }

    bool Update(const std::vector<std::string>& v)
    {
        return TExeUtils::UpdateExeInfo(FExe, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
    }

    TTempDir FDir;
    fs::path FExe;
    TBytes FOriginal;
};

TEST_F(ExeResourcesTest, ThreeImageIconReplacesTheGroupAndItsIcons)
{
    const TPeResources before = Resources();
    const TPeResource* oldGroup = before.Find(GroupIcon, MainIcon, 1033);
    ASSERT_NE(oldGroup, nullptr);
    // Offset 4 of a group is its image count; the old ids read from it are checked later to be
    // gone.
    const std::size_t oldCount = Get16(oldGroup->Data, 4);
    ASSERT_GE(oldCount, 1u);

    const TBytes icon = MakeIcon({40, 300, 1000});
    WriteFileBytes(FDir / "new.ico", icon);
    TExeUtils::ChangeExeIcon(FExe, FDir / "new.ico");

    const TPeResources after = Resources();
    const TPeResource* group = after.Find(GroupIcon, MainIcon, 1033);
    ASSERT_NE(group, nullptr);
    // A group directory is 6 header bytes plus 14 bytes per entry: the first 12 bytes of the icon
    // entry followed by a 2-byte resource id, so three images give 6 + 42 bytes.
    ASSERT_EQ(group->Data.size(), 6u + 3 * 14);
    EXPECT_EQ(TBytes(group->Data.begin(), group->Data.begin() + 4), TBytes(oldGroup->Data.begin(), oldGroup->Data.begin() + 4));
    EXPECT_EQ(Get16(group->Data, 4), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t entry = 6 + 14 * i;
        EXPECT_EQ(TBytes(group->Data.begin() + entry, group->Data.begin() + entry + 12),
                  TBytes(icon.begin() + 6 + 16 * i, icon.begin() + 6 + 16 * i + 12));
        // New images get ids 100, 101 and 102 in icon order, and each holds exactly that image's
        // bytes from the icon file.
        EXPECT_EQ(Get16(group->Data, entry + 12), 100 + i);
        const TPeResource* image = after.Find(Icon, TResId::FromId(static_cast<std::uint16_t>(100 + i)), 1033);
        ASSERT_NE(image, nullptr) << i;
        const std::size_t offset = Get32(icon, 6 + 16 * i + 12);
        EXPECT_EQ(image->Data, TBytes(icon.begin() + offset, icon.begin() + offset + Get32(icon, 6 + 16 * i + 8)));
    }
    for (std::size_t i = 0; i < oldCount; ++i)
        EXPECT_TRUE(after.Languages(Icon, TResId::FromId(Get16(oldGroup->Data, 6 + 14 * i + 12))).empty());
    EXPECT_EQ(after.Languages(Icon, TResId::FromId(103)).size(), 0u);
}

TEST_F(ExeResourcesTest, IconOfExactlyOneMebibyteIsAccepted)
{
    // One entry makes a 22-byte header, so an image of 1048576 - 22 bytes makes the file exactly
    // one mebibyte.
    const std::size_t header = 6 + 16;
    // The comma operator writes the file first and then passes its path.
    TExeUtils::ChangeExeIcon(FExe, (WriteFileBytes(FDir / "big.ico", MakeIcon({1048576 - header})), FDir / "big.ico"));
    const TPeResources resources = Resources();
    const TPeResource* image = resources.Find(Icon, TResId::FromId(100), 1033);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Data.size(), 1048576 - header);
}

struct TBadIcon {
    const char* Name;
    TBytes (*Make)();
    const char* Message;
};

// Each maker builds an icon file that is wrong in one way; one byte too many gives 1048577 bytes,
// and five bytes fall short of the 6-byte header.
const TBadIcon BadIcons[] = {
    {"OneByteOverOneMebibyte", [] { return MakeIcon({1048576 - 22 + 1}); }, "Icon file is too large"},
    {"ShorterThanTheHeader", [] { return TBytes{0, 0, 1, 0, 1}; }, "Icon file is invalid"},
    {"CountPromisesMoreEntries",
     [] {
         TBytes icon = MakeIcon({4});
         Put16(icon, 4, 3);
         // Three entries need 6 + 48 = 54 bytes, and the file stops at 53.
         icon.resize(6 + 16 * 3 - 1);
         return icon;
     },
     "Icon file is invalid"},
    {"ImageEndsOneBytePastTheEnd",
     [] {
         TBytes icon = MakeIcon({10, 20});
         // The second image ends at the last byte, so dropping that byte leaves the image one byte
         // short.
         icon.pop_back();
         return icon;
     },
     "Icon file is invalid"},
    {"OffsetPlusSizeOverflows32Bits",
     [] {
         TBytes icon = MakeIcon({10});
         // Size 0xFFFFFFF0 plus offset 0x20 is 0x100000010; wrapped to 32 bits that would be 0x10
         // and seem to fit.
         Put32(icon, 6 + 8, 0xFFFFFFF0u);
         Put32(icon, 6 + 12, 0x20);
         return icon;
     },
     "Icon file is invalid"},
};

class BadIconTest : public ExeResourcesTest, public ::testing::WithParamInterface<TBadIcon> {};

TEST_P(BadIconTest, IsRefusedAndTheExecutableIsUnchanged)
{
    ExpectFailureLeavesExe(GetParam().Make(), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadIconTest, ::testing::ValuesIn(BadIcons),
                         [](const ::testing::TestParamInfo<TBadIcon>& param) { return param.param.Name; });

// Executables whose resources stop the icon change at one step, after the
// update began: the update is discarded and the file stays as it was.
struct TBrokenExe {
    const char* Name;
    void (*Break)(TPeResources& resources);
    const char* Message;
};

// Rewrites the MAINICON group through change. ASSERT_NE returns only from this helper, so a
// missing group fails the case without running change.
void SetGroup(TPeResources& resources, const std::function<void(TBytes&)>& change)
{
    const TPeResource* group = resources.Find(GroupIcon, MainIcon, 1033);
    ASSERT_NE(group, nullptr);
    TBytes data = group->Data;
    change(data);
    resources.Set(GroupIcon, MainIcon, 1033, std::move(data));
}

// Each breaker damages the resources so the icon change fails after the update began: it removes
// the group, points the first entry at icon id 999, or raises the count one past the entries
// present.
const TBrokenExe BrokenExes[] = {
    {"NoIconGroup", [](TPeResources& r) { ASSERT_TRUE(r.Delete(GroupIcon, MainIcon, 1033)); },
     "FindResource failed (1)"},
    {"GroupNamesAMissingIcon", [](TPeResources& r) { SetGroup(r, [](TBytes& g) { Put16(g, 6 + 12, 999); }); },
     "GetResourceLanguage failed (2)"},
    {"GroupCountPromisesMoreEntries",
     [](TPeResources& r) { SetGroup(r, [](TBytes& g) { Put16(g, 4, static_cast<std::uint32_t>(Get16(g, 4) + 1)); }); },
     "LockResource failed (1)"},
};

class BrokenExeTest : public ExeResourcesTest, public ::testing::WithParamInterface<TBrokenExe> {};

TEST_P(BrokenExeTest, StopsAtItsStepAndTheExecutableIsUnchanged)
{
    // The damage is applied to a copy of the original, written to disk and made the new baseline,
    // so the later check compares against the damaged file.
    TPeImage image(FOriginal);
    TPeResources resources = image.ReadResources();
    GetParam().Break(resources);
    image.WriteResources(resources);
    WriteFileBytes(FExe, image.Bytes());
    FOriginal = image.Bytes();
    ExpectFailureLeavesExe(MakeIcon({8, 16}), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenExeTest, ::testing::ValuesIn(BrokenExes),
                         [](const ::testing::TestParamInfo<TBrokenExe>& param) { return param.param.Name; });

TEST_F(ExeResourcesTest, FileThatIsNoExecutableCannotBeUpdated)
{
    FOriginal = ToBytes("MZ and nothing else of an executable");
    WriteFileBytes(FExe, FOriginal);
    // Icon change throws, while UpdateExeInfo reports the same failure by returning false; neither
    // touches the file.
    ExpectFailureLeavesExe(MakeIcon({8}), "BeginUpdateResource failed (1)");
    EXPECT_FALSE(Update(std::vector<std::string>(11, "v")));
    EXPECT_EQ(ReadFileBytes(FExe), FOriginal);
}

TEST_F(ExeResourcesTest, FolderInPlaceOfTheExecutableCannotBeUpdated)
{
    fs::remove(FExe);
    fs::create_directory(FExe);
    WriteFileBytes(FDir / "icon.ico", MakeIcon({8}));
    try {
        TExeUtils::ChangeExeIcon(FExe, FDir / "icon.ico");
        ADD_FAILURE() << "accepted";
    } catch (const EExeError& error) {
        EXPECT_EQ(std::string(error.what()), "BeginUpdateResource failed (1)");
    }
    EXPECT_TRUE(fs::is_directory(FExe));
    EXPECT_TRUE(fs::is_empty(FExe));
}

#ifdef _WIN32
// What only the system's services meet: a file another program holds open
// without sharing.
TEST_F(ExeResourcesTest, FileHeldOpenByAnotherIsNotUpdated)
{
    WriteFileBytes(FDir / "icon.ico", MakeIcon({8}));
    // Share mode 0 opens the file without sharing, so no one else can open it while the handle is
    // held.
    const HANDLE held = CreateFileW(FExe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string message = "accepted";
    try {
        TExeUtils::ChangeExeIcon(FExe, FDir / "icon.ico");
    } catch (const EExeError& error) {
        message = error.what();
    }
    CloseHandle(held);
    EXPECT_EQ(message, "BeginUpdateResource failed (1)");
    EXPECT_EQ(ReadFileBytes(FExe), FOriginal);
}

#endif

// The order is that of UpdateExeInfo's arguments, which the tests pair with their values by index.
const std::vector<std::string> FieldNames = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright", "LegalTrademarks",
    "OriginalFilename", "ProgramID", "ProductName", "ProductVersion", "Comments",
};

TEST_F(ExeResourcesTest, VersionFieldsGoIntoANeutralCopyBesideThePlaceholders)
{
    const std::vector<std::string> values = {
        "Example Corp", "Notes 100% offline", "2.5.1.7", "", "(c) 2026", "", "notes.exe", "com.example.notes",
        "Notes", "2.5", std::string(255, 'x'),
    };
    ASSERT_TRUE(Update(values));
    const TPeResources after = Resources();
    // The update adds a copy under language 0 and leaves the 1033 copy as it was in the probe.
    const TPeResource* neutral = after.Find(TResId::FromId(RtVersion), TResId::FromId(1), 0);
    const TPeResource* own = after.Find(TResId::FromId(RtVersion), TResId::FromId(1), 1033);
    ASSERT_NE(neutral, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Data, TPeImage(FOriginal).ReadResources().Find(TResId::FromId(RtVersion), TResId::FromId(1), 1033)->Data);
    EXPECT_EQ(neutral->Data.size(), own->Data.size());
    for (std::size_t i = 0; i < FieldNames.size(); ++i) {
        const std::string path = "\\StringFileInfo\\040904E4\\" + FieldNames[i];
        EXPECT_EQ(ReadSlot(neutral->Data, path), values[i]) << FieldNames[i];
        const bool version = FieldNames[i] == "FileVersion" || FieldNames[i] == "ProductVersion";
        // The probe's placeholders show the slot sizes: 7 characters for the two version fields
        // and 255 spaces for the rest.
        EXPECT_EQ(ReadSlot(own->Data, path), version ? "1.0.0.0" : std::string(255, ' ')) << FieldNames[i];
        // The whole slot behind the value is zero-filled.
        const auto slot = FindVersionValue(neutral->Data, path);
        for (std::size_t c = values[i].size(); c < slot->Characters; ++c)
            ASSERT_EQ(Get16(neutral->Data, slot->Offset + 2 * c), 0u) << FieldNames[i] << " at " << c;
    }
}

struct TLongValue {
    std::size_t Field;
    std::size_t Length;
    const char* Message;
};

class LongValueTest : public ExeResourcesTest, public ::testing::WithParamInterface<TLongValue> {};

TEST_P(LongValueTest, IsRefusedWithItsFieldAndLimit)
{
    std::vector<std::string> values(11, "v");
    values[GetParam().Field] = std::string(GetParam().Length, '9');
    try {
        Update(values);
        ADD_FAILURE() << "accepted";
    } catch (const EExeError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message);
    }
    EXPECT_EQ(ReadFileBytes(FExe), FOriginal);
}

// Lengths one over and well over the limits: 8 and 30 against 7 for the version fields, and 256
// and 1000 against 255 for the others. The message names the field as the library spells it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongValueTest,
    ::testing::Values(
        TLongValue{2, 8, "FileVersion is too long: at most 7 characters fit its slot, 8 given"},
        TLongValue{9, 30, "ProductVersion is too long: at most 7 characters fit its slot, 30 given"},
        TLongValue{0, 256, "CompanyName is too long: at most 255 characters fit its slot, 256 given"},
        TLongValue{6, 1000, "OriginalFileName is too long: at most 255 characters fit its slot, 1000 given"}));

TEST_F(ExeResourcesTest, MissingFileOrVersionInformationGivesFalse)
{
    const std::vector<std::string> values(11, "v");
    EXPECT_FALSE(TExeUtils::UpdateExeInfo(FDir / "absent.exe", "", "", "", "", "", "", "", "", "", "", ""));
    TPeImage image(FOriginal);
    TPeResources resources = image.ReadResources();
    // Removes the version resource in language 1033, so the update has nothing to copy from.
    ASSERT_TRUE(resources.Delete(TResId::FromId(RtVersion), TResId::FromId(1), 1033));
    image.WriteResources(resources);
    WriteFileBytes(FExe, image.Bytes());
    EXPECT_FALSE(Update(values));
    EXPECT_EQ(ReadFileBytes(FExe), image.Bytes());
}

TEST_F(ExeResourcesTest, SecondUpdateRewritesTheNeutralCopy)
{
    std::vector<std::string> first(11, "first value");
    first[2] = first[9] = "1.1";
    ASSERT_TRUE(Update(first));
    std::vector<std::string> values(11, "2nd");
    values[2] = "3.0";
    ASSERT_TRUE(Update(values));
    const TPeResources after = Resources();
    // The second update replaces the language-0 copy instead of adding another, so exactly two
    // languages remain.
    EXPECT_EQ(after.Languages(TResId::FromId(RtVersion), TResId::FromId(1)), (std::vector<std::uint16_t>{0, 1033}));
    const TPeResource* neutral = after.Find(TResId::FromId(RtVersion), TResId::FromId(1), 0);
    EXPECT_EQ(ReadSlot(neutral->Data, "\\StringFileInfo\\040904E4\\CompanyName"), "2nd");
    EXPECT_EQ(ReadSlot(neutral->Data, "\\StringFileInfo\\040904E4\\FileVersion"), "3.0");
}

} // namespace
