// The pieces of `twk-pack install` and `new` that are text: Exec quoting,
// string values, icon sizes, default IDs.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "tools/pack/DesktopEntry.h"
#include "tools/pack/Packer.h"
#include "tools/pack/Starter.h"

namespace {

using namespace Tarnwick::Pack;
using namespace Tarnwick::Test;

// An argument with a space or a reserved character is put in double quotes. Inside the quotes each
// '"', '`', '$' and '\' gets a backslash, then every backslash is doubled again for the string
// level. So "$" ends as two backslashes before '$', and one backslash ends as four. '%' is doubled
// whether or not the argument is quoted.
TEST(DesktopEntryTest, ExecArgumentsAreQuotedAsTheDesktopEntryRulesAsk)
{
    const struct {
        std::string_view Argument;
        std::string_view Expected;
    } cases[] = {
        {"/opt/apps/notes", "/opt/apps/notes"},
        {"/home/u/My Apps/notes", "\"/home/u/My Apps/notes\""},
        {"/home/u/$HOME/a", "\"/home/u/\\\\$HOME/a\""},  // \$ inside quotes, then "\" doubled
        {"/a/\"q\"/b", "\"/a/\\\\\"q\\\\\"/b\""},
        {"/a/`x`", "\"/a/\\\\`x\\\\`\""},
        {"/a/back\\slash", "\"/a/back\\\\\\\\slash\""}, // \\ inside quotes, then each doubled
        {"/a/100%/b", "/a/100%%/b"},                  // a field code would be expanded
        {"/a/it's", "\"/a/it's\""},
        {"/a/x;y", "\"/a/x;y\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.Argument), c.Expected) << c.Argument;
}

TEST(DesktopEntryTest, StringValuesEscapeBackslashesAndLineBreaks)
{
    // '&' is unchanged, a backslash is doubled, a newline and a tab become "\n" and "\t", and a
    // leading space becomes "\s".
    EXPECT_EQ(DesktopStringValue("Notes & More"), "Notes & More");
    EXPECT_EQ(DesktopStringValue("a\\b"), "a\\\\b");
    EXPECT_EQ(DesktopStringValue("two\nlines\tand tab"), "two\\nlines\\tand tab");
    EXPECT_EQ(DesktopStringValue(" lead"), "\\slead");
}

// Builds the PNG signature and the IHDR chunk's length and type, then the width and height in
// big-endian order.
TBytes PngHeader(std::uint32_t width, std::uint32_t height)
{
    TBytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    // The rest of the 33 bytes, from the IHDR fields after the size to the chunk's CRC, is left as
    // zeros.
    bytes.resize(33, 0);
    return bytes;
}

// The folder comes from the size stored in the PNG bytes, and ".PNG" counts as .png. The refusals
// are: a non-square image, a size outside the supported list, bytes that are not a PNG behind a
// .png name, and any other extension even with valid PNG bytes.
TEST(DesktopEntryTest, IconsGoToTheThemeFolderOfTheirSize)
{
    EXPECT_EQ(IconSizeFolder("a.png", PngHeader(48, 48)), "48x48");
    EXPECT_EQ(IconSizeFolder("a.PNG", PngHeader(256, 256)), "256x256");
    EXPECT_EQ(IconSizeFolder("a.svg", ToBytes("<svg/>")), "scalable");
    const struct {
        const char* File;
        TBytes Bytes;
        std::string_view Reason;
    } refused[] = {
        {"a.png", PngHeader(48, 32), "48x32 pixels"},
        {"a.png", PngHeader(50, 50), "square icons of 16, 22"},
        {"a.png", ToBytes("GIF89a not a png at all..."), "not a PNG image"},
        {"a.ico", PngHeader(48, 48), "neither a .png nor a .svg"},
    };
    for (const auto& c : refused) {
        try {
            IconSizeFolder(c.File, c.Bytes);
            ADD_FAILURE() << c.File << " accepted";
        } catch (const EPackError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
        }
    }
}

TEST(StarterTest, DefaultIDsAreMadeFromTheFolderName)
{
    // Names are lower-cased, and each run of other characters becomes one '-', trimmed at both
    // ends. "--" leaves nothing, so "app" is used. In "Ünïcode" the non-ASCII bytes act as
    // separators, leaving "n-code".
    EXPECT_EQ(DefaultAppID("myapp"), "com.example.myapp");
    EXPECT_EQ(DefaultAppID("My Notes  App!"), "com.example.my-notes-app");
    EXPECT_EQ(DefaultAppID("--"), "com.example.app");
    EXPECT_EQ(DefaultAppID("Ünïcode"), "com.example.n-code");
}

} // namespace
