// TSysUtils' icon, key and text-width operations on the system's own drawing
// services: icons read from a real Windows executable whose icon was
// rewritten here, text measured with the installed fonts. Runs on Linux and,
// cross-built, under Wine.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "shared/exe/ExeIcon.h"
#include "shared/exe/ExeUtils.h"
#include "shared/exe/PeResources.h"
#include "shared/system/SysUtils.h"
#include "unit/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Tarnwick::Shared;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

using TRgba = std::array<std::uint8_t, 4>;

constexpr TRgba Red = {255, 0, 0, 255};
constexpr TRgba Green = {0, 160, 0, 255};
constexpr TRgba Blue = {0, 0, 255, 255};
constexpr TRgba Yellow = {255, 255, 0, 255};
constexpr TRgba Clear = {0, 0, 0, 0};

// The known image of the test icons: red top left, green top right, blue
// bottom half, the bottom-right pixel transparent.
TRgba QuadrantColour(int X, int Y, int Size)
{
    if (X == Size - 1 && Y == Size - 1)
        return Clear;
    if (Y >= Size / 2)
        return Blue;
    return X < Size / 2 ? Red : Green;
}

TRgba Plain(int, int, int)
{
    return Yellow;
}

using TPainter = TRgba (*)(int X, int Y, int Size);

void AppendBigEndian32(TBytes& Out, std::uint32_t Value)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

void AppendPngChunk(TBytes& Out, const char* Type, const TBytes& Data)
{
    AppendBigEndian32(Out, static_cast<std::uint32_t>(Data.size()));
    TBytes Body(Type, Type + 4);
    Body.insert(Body.end(), Data.begin(), Data.end());
    Out.insert(Out.end(), Body.begin(), Body.end());
    AppendBigEndian32(Out, static_cast<std::uint32_t>(crc32(0, Body.data(), static_cast<uInt>(Body.size()))));
}

// An RGBA PNG stream of the painted image.
TBytes EncodePng(int Size, TPainter Paint)
{
    TBytes Rows;
    for (int Y = 0; Y < Size; ++Y) {
        Rows.push_back(0); // no filter
        for (int X = 0; X < Size; ++X) {
            const TRgba Pixel = Paint(X, Y, Size);
            Rows.insert(Rows.end(), Pixel.begin(), Pixel.end());
        }
    }
    uLongf Packed = compressBound(static_cast<uLong>(Rows.size()));
    TBytes Deflated(Packed);
    EXPECT_EQ(compress(Deflated.data(), &Packed, Rows.data(), static_cast<uLong>(Rows.size())), Z_OK);
    Deflated.resize(Packed);
    TBytes Header;
    AppendBigEndian32(Header, static_cast<std::uint32_t>(Size));
    AppendBigEndian32(Header, static_cast<std::uint32_t>(Size));
    Header.insert(Header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
    TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendPngChunk(Png, "IHDR", Header);
    AppendPngChunk(Png, "IDAT", Deflated);
    AppendPngChunk(Png, "IEND", {});
    return Png;
}

// A 32-bit device-independent bitmap as icons store it: the header with
// twice the height, blue-green-red-alpha rows from the bottom up, then the
// transparency mask (a set bit is transparent), also from the bottom up.
TBytes EncodeIconDib(int Size, TPainter Paint)
{
    const std::size_t MaskRow = static_cast<std::size_t>((Size + 31) / 32 * 4);
    TBytes Dib(40, 0);
    Put32(Dib, 0, 40);
    Put32(Dib, 4, static_cast<std::uint32_t>(Size));
    Put32(Dib, 8, static_cast<std::uint32_t>(Size * 2));
    Put16(Dib, 12, 1);
    Put16(Dib, 14, 32);
    for (int Y = Size - 1; Y >= 0; --Y)
        for (int X = 0; X < Size; ++X) {
            const TRgba Pixel = Paint(X, Y, Size);
            Dib.insert(Dib.end(), {Pixel[2], Pixel[1], Pixel[0], Pixel[3]});
        }
    for (int Y = Size - 1; Y >= 0; --Y) {
        TBytes Row(MaskRow, 0);
        for (int X = 0; X < Size; ++X)
            if (Paint(X, Y, Size)[3] == 0)
                Row[static_cast<std::size_t>(X / 8)] |= static_cast<std::uint8_t>(0x80 >> (X % 8));
        Dib.insert(Dib.end(), Row.begin(), Row.end());
    }
    return Dib;
}

// An icon file of the given images with their sizes.
TBytes MakeIconFile(const std::vector<std::pair<int, TBytes>>& Images)
{
    TBytes File(6 + 16 * Images.size(), 0);
    Put16(File, 2, 1);
    Put16(File, 4, static_cast<std::uint32_t>(Images.size()));
    for (std::size_t Index = 0; Index < Images.size(); ++Index) {
        const std::size_t Entry = 6 + 16 * Index;
        File[Entry] = static_cast<std::uint8_t>(Images[Index].first);
        File[Entry + 1] = static_cast<std::uint8_t>(Images[Index].first);
        Put16(File, Entry + 4, 1);
        Put16(File, Entry + 6, 32);
        Put32(File, Entry + 8, static_cast<std::uint32_t>(Images[Index].second.size()));
        Put32(File, Entry + 12, static_cast<std::uint32_t>(File.size()));
        File.insert(File.end(), Images[Index].second.begin(), Images[Index].second.end());
    }
    return File;
}

// The test icon: a plain 16-pixel image first, then the 32-pixel quadrant
// image, which is the large icon the operation draws; encoded as PNG or DIB.
TBytes QuadrantIcon(bool Png)
{
    const TBytes Large = Png ? EncodePng(32, QuadrantColour) : EncodeIconDib(32, QuadrantColour);
    return MakeIconFile({{16, EncodeIconDib(16, Plain)}, {32, Large}});
}

class SysUtilsIconTest : public testing::Test {
protected:
    // A copy of the resource probe, a Windows program built with the
    // runtime's own icon.
    fs::path CopyOfProbe(const std::string& Name) const
    {
        const fs::path Probe = TExeUtils::GetOwnExePath().parent_path() / "twk-resource-probe.exe";
        EXPECT_TRUE(fs::exists(Probe)) << Probe << " was not built";
        const fs::path Copy = FDir / Name;
        fs::copy_file(Probe, Copy);
        return Copy;
    }

    TTempDir FDir;
};

TEST_F(SysUtilsIconTest, DrawsTheLargeImageOfTheFirstIcon)
{
    struct TCase {
        const char* Name;
        bool Png;
        bool InExecutable;
    };
    const TCase Cases[] = {
        {"executable with a PNG image", true, true},
        {"executable with a bitmap image", false, true},
        {"icon file with a PNG image", true, false},
        {"icon file with a bitmap image", false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Stem = TestNameOf(Case.Name);
        const fs::path Icon = FDir / (Stem + ".ico");
        WriteFileBytes(Icon, QuadrantIcon(Case.Png));
        fs::path Source = Icon;
        if (Case.InExecutable) {
            Source = CopyOfProbe(Stem + ".exe");
            TExeUtils::ChangeExeIcon(Source, Icon);
        }
        TBitmap Bitmap;
        ASSERT_TRUE(TSysUtils::ExtractExeIcon(Source.string(), Bitmap));
        ASSERT_EQ(Bitmap.Width, 32);
        ASSERT_EQ(Bitmap.Height, 32);
        ASSERT_EQ(Bitmap.Pixels.size(), 32u * 32u * 4u);
        for (const auto& [X, Y] : {std::pair{1, 1}, {15, 15}, {16, 0}, {30, 14}, {0, 16}, {31, 30}, {31, 31}})
            EXPECT_EQ(Bitmap.Pixel(X, Y), QuadrantColour(X, Y, 32)) << "pixel " << X << "," << Y;
    }
}

// An icon group of one image, the icon resource IconId.
TBytes OneImageGroup(int Size, std::size_t ImageBytes, std::uint16_t IconId)
{
    TBytes Group(6 + 14, 0);
    Put16(Group, 2, 1);
    Put16(Group, 4, 1);
    Group[6] = static_cast<std::uint8_t>(Size);
    Group[7] = static_cast<std::uint8_t>(Size);
    Put16(Group, 10, 1);
    Put16(Group, 12, 32);
    Put32(Group, 14, static_cast<std::uint32_t>(ImageBytes));
    Put16(Group, 18, IconId);
    return Group;
}

// Of several icon groups the first in the resource directory's order (names
// before numbers, names alphabetically) is the file's first icon.
TEST_F(SysUtilsIconTest, TheFirstGroupInDirectoryOrderIsDrawn)
{
    struct TCase {
        const char* Name;
        TResId ExtraGroup;
        TRgba Expected;
    };
    const TCase Cases[] = {
        {"a name before the main icon's", TResId::FromName(u"AAA"), Yellow},
        {"a name after it", TResId::FromName(u"ZZZ"), Red},
        {"a number", TResId::FromId(1), Red},
    };
    const fs::path Icon = FDir / "quadrants.ico";
    WriteFileBytes(Icon, QuadrantIcon(true));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const fs::path Exe = CopyOfProbe(TestNameOf(Case.Name) + ".exe");
        TExeUtils::ChangeExeIcon(Exe, Icon);
        TPeImage Image(ReadFileBytes(Exe));
        TPeResources Resources = Image.ReadResources();
        const TBytes Plain32 = EncodeIconDib(32, Plain);
        constexpr std::uint16_t ExtraIconId = 900;
        Resources.Set(TResId::FromId(RtIcon), TResId::FromId(ExtraIconId), 1033, Plain32);
        Resources.Set(TResId::FromId(RtGroupIcon), Case.ExtraGroup, 1033,
                      OneImageGroup(32, Plain32.size(), ExtraIconId));
        Resources.Sort();
        Image.WriteResources(Resources);
        WriteFileBytes(Exe, Image.Bytes());

        TBitmap Bitmap;
        ASSERT_TRUE(TSysUtils::ExtractExeIcon(Exe.string(), Bitmap));
        EXPECT_EQ(Bitmap.Pixel(1, 1), Case.Expected);
    }
}

TEST_F(SysUtilsIconTest, FalseWithoutAnIcon)
{
    // The probe with every icon resource removed.
    const fs::path Bare = CopyOfProbe("bare.exe");
    TPeImage Image(ReadFileBytes(Bare));
    TPeResources Resources = Image.ReadResources();
    std::erase_if(Resources.Items, [](const TPeResource& Item) {
        return Item.Type == TResId::FromId(RtIcon) || Item.Type == TResId::FromId(RtGroupIcon);
    });
    Image.WriteResources(Resources);
    WriteFileBytes(Bare, Image.Bytes());

    TBitmap Bitmap;
    Bitmap.Resize(3, 3);
    for (const fs::path& Path : {Bare, FDir / "missing.exe"}) {
        EXPECT_FALSE(TSysUtils::ExtractExeIcon(Path.string(), Bitmap)) << Path;
        EXPECT_EQ(Bitmap.Width, 3) << "the bitmap stays as it was";
    }
}

// Icon files cut short or pointing past their end give no image, and the
// reader stays inside what the file holds.
TEST_F(SysUtilsIconTest, DamagedIconFilesGiveNoImage)
{
    const TBytes Good = MakeIconFile({{32, EncodePng(32, QuadrantColour)}});
    struct TCase {
        const char* Name;
        TBytes Bytes;
        bool HasImage;
    };
    const auto Changed = [&Good](std::size_t At, std::uint32_t Value) {
        TBytes Bytes = Good;
        Put32(Bytes, At, Value);
        return Bytes;
    };
    const TCase Cases[] = {
        {"intact", Good, true},
        {"no images listed", TBytes{0, 0, 1, 0, 0, 0}, false},
        {"directory cut short", TBytes(Good.begin(), Good.begin() + 12), false},
        {"image past the end", Changed(6 + 12, static_cast<std::uint32_t>(Good.size() + 1)), false},
        {"image reaching past the end", Changed(6 + 8, static_cast<std::uint32_t>(Good.size())), false},
        {"size wrapping around", Changed(6 + 8, 0xFFFFFFF0u), false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const fs::path Path = FDir / (TestNameOf(Case.Name) + ".ico");
        WriteFileBytes(Path, Case.Bytes);
        const auto Image = ReadFirstIconImage(Path);
        ASSERT_EQ(Image.has_value(), Case.HasImage);
        if (Image) {
            EXPECT_TRUE(Image->IsPng());
            EXPECT_EQ(Image->Width, 32);
            EXPECT_EQ(Image->Data.size(), Good.size() - 22);
        }
    }
}

// ---- text widths ------------------------------------------------------------

const TFont Mono{"DejaVu Sans Mono", 12};
const TFont Proportional{"DejaVu Sans", 12};

TFont Styled(TFont Font, int Size, bool Bold)
{
    Font.Size = Size;
    Font.Bold = Bold;
    return Font;
}

TEST(SysUtilsTextWidth, EmptyTextHasNoWidth)
{
    EXPECT_EQ(TSysUtils::TrueFontWidth(Mono, ""), 0);
    EXPECT_EQ(TSysUtils::TrueFontWidth(Proportional, ""), 0);
}

TEST(SysUtilsTextWidth, MonospaceCharactersShareOneWidth)
{
    const int M = TSysUtils::TrueFontWidth(Mono, "M");
    ASSERT_GT(M, 0);
    EXPECT_EQ(TSysUtils::TrueFontWidth(Mono, "MMMM"), 4 * M);
    EXPECT_EQ(TSysUtils::TrueFontWidth(Mono, "iiii"), TSysUtils::TrueFontWidth(Mono, "MMMM"));
}

TEST(SysUtilsTextWidth, ProportionalFontsDrawNarrowLettersNarrower)
{
    EXPECT_LT(TSysUtils::TrueFontWidth(Proportional, "iiii"), TSysUtils::TrueFontWidth(Proportional, "MMMM"));
}

TEST(SysUtilsTextWidth, StyleAndSizeWiden)
{
    const std::string Text = "Window title 123";
    for (const TFont& Font : {Mono, Proportional}) {
        SCOPED_TRACE(Font.Name);
        const int Regular = TSysUtils::TrueFontWidth(Styled(Font, 12, false), Text);
        EXPECT_GE(TSysUtils::TrueFontWidth(Styled(Font, 12, true), Text), Regular);
        const int Twice = TSysUtils::TrueFontWidth(Styled(Font, 24, false), Text);
        EXPECT_NEAR(Twice, 2 * Regular, 0.05 * 2 * Regular);
    }
}

// Sizes are points: at the screen's 96 pixels per inch a 36-point font is 48
// pixels high, and this font's characters advance 0.602 of that.
TEST(SysUtilsTextWidth, SizesAreInPoints)
{
    const double Expected = 10 * 0.602 * 36 * 96 / 72;
    EXPECT_NEAR(TSysUtils::TrueFontWidth(Styled(Mono, 36, false), "MMMMMMMMMM"), Expected, 0.02 * Expected);
}

#ifdef _WIN32
// ---- key strokes (Windows): what a low-level keyboard hook sees -----------

struct TKeyEvent {
    DWORD Code;
    DWORD Flags;
};
std::vector<TKeyEvent> SeenKeys;

LRESULT CALLBACK RecordKey(int Code, WPARAM Message, LPARAM Data)
{
    if (Code == HC_ACTION) {
        const auto* Key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(Data);
        SeenKeys.push_back({Key->vkCode, Key->flags});
    }
    return CallNextHookEx(nullptr, Code, Message, Data);
}

TEST(SysUtilsKeys, PressAndReleaseAreBothExtended)
{
    SeenKeys.clear();
    HHOOK Hook = SetWindowsHookExW(WH_KEYBOARD_LL, RecordKey, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(Hook, nullptr);
    // The keys are pressed from another thread; the hook runs on this one
    // while it handles its messages.
    bool Sent = false;
    std::thread Presser([&Sent] { Sent = TSysUtils::PressKey(0x41); });
    const DWORD Deadline = GetTickCount() + 20000;
    while (SeenKeys.size() < 2 && GetTickCount() < Deadline) {
        MSG Message;
        while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&Message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    Presser.join();
    UnhookWindowsHookEx(Hook);
    ASSERT_TRUE(Sent);
    ASSERT_EQ(SeenKeys.size(), 2u);
    for (const TKeyEvent& Event : SeenKeys) {
        EXPECT_EQ(Event.Code, 0x41u);
        EXPECT_TRUE(Event.Flags & LLKHF_EXTENDED);
    }
    EXPECT_FALSE(SeenKeys[0].Flags & LLKHF_UP) << "pressed first";
    EXPECT_TRUE(SeenKeys[1].Flags & LLKHF_UP) << "then released";
    EXPECT_FALSE(TSysUtils::PressKey(0)) << "no key has the code 0";
}
#endif

} // namespace
