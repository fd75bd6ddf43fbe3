// Icons, key strokes and text widths on GTK: icon images decoded by
// GdkPixbuf or taken from the icon theme, key strokes sent to the X server
// through its XTest extension, text laid out by Pango at the screen's
// resolution. They use the default display and run on the GTK thread.
#include "platform/DesktopDrawing.h"

#include "platform/gtk/DesktopDrawing_gtk.h"
#include "platform/gtk/GObjectPtr.h"
#include "shared/exe/ExeIcon.h"
#include "shared/system/PageFiles.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <X11/XF86keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace Tarnwick::Platform {
namespace {

// ---- icons ------------------------------------------------------------------

// Bitmap takes the pixbuf's size and pixels, an opaque alpha added where
// the pixbuf has none.
void CopyPixbuf(GdkPixbuf* Pixbuf, Shared::TBitmap& Bitmap)
{
    const TGObjectPtr<GdkPixbuf> Rgba(gdk_pixbuf_add_alpha(Pixbuf, FALSE, 0, 0, 0));
    const int Width = gdk_pixbuf_get_width(Rgba.get());
    const int Height = gdk_pixbuf_get_height(Rgba.get());
    const int Stride = gdk_pixbuf_get_rowstride(Rgba.get());
    const guint8* Pixels = gdk_pixbuf_read_pixels(Rgba.get());
    Bitmap.Resize(Width, Height);
    const std::size_t RowBytes = static_cast<std::size_t>(Width) * 4;
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(Bitmap.Pixels.data() + RowBytes * static_cast<std::size_t>(Y),
                    Pixels + static_cast<std::size_t>(Stride) * static_cast<std::size_t>(Y), RowBytes);
}

// A PNG image as it is; a bitmap image wrapped in an icon file of its own,
// which the icon loader reads with its transparency mask.
TGObjectPtr<GdkPixbuf> DecodeIconImage(const Shared::TIconImage& Image)
{
    const bool Png = Image.IsPng();
    const std::vector<std::uint8_t> IconFile = Png ? std::vector<std::uint8_t>() : Image.IconFile();
    const std::vector<std::uint8_t>& Bytes = Png ? Image.Data : IconFile;
    TGObjectPtr<GdkPixbufLoader> Loader(gdk_pixbuf_loader_new_with_type(Png ? "png" : "ico", nullptr));
    if (!Loader)
        return nullptr;
    const bool Loaded = gdk_pixbuf_loader_write(Loader.get(), Bytes.data(), Bytes.size(), nullptr);
    // Closed in any case: a loader must not be released open.
    const bool Closed = gdk_pixbuf_loader_close(Loader.get(), nullptr);
    GdkPixbuf* Pixbuf = Loaded && Closed ? gdk_pixbuf_loader_get_pixbuf(Loader.get()) : nullptr;
    return TGObjectPtr<GdkPixbuf>(Pixbuf ? GDK_PIXBUF(g_object_ref(Pixbuf)) : nullptr);
}

// The icon the desktop shows for the file's content type, at the large-icon
// size, from the icon theme of the default screen.
TGObjectPtr<GdkPixbuf> ThemeIconOf(const std::string& FilePath)
{
    if (!gdk_screen_get_default())
        return nullptr;
    const TGObjectPtr<GFile> File(g_file_new_for_path(FilePath.c_str()));
    const TGObjectPtr<GFileInfo> Info(g_file_query_info(File.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* ContentType = Info ? g_file_info_get_content_type(Info.get()) : nullptr;
    if (!ContentType)
        return nullptr;
    const TGObjectPtr<GIcon> Icon(g_content_type_get_icon(ContentType));
    const TGObjectPtr<GtkIconInfo> Found(gtk_icon_theme_lookup_by_gicon(
        gtk_icon_theme_get_default(), Icon.get(), Shared::LargeIconSize, GTK_ICON_LOOKUP_FORCE_SIZE));
    return TGObjectPtr<GdkPixbuf>(Found ? gtk_icon_info_load_icon(Found.get(), nullptr) : nullptr);
}

// ---- keys -------------------------------------------------------------------

// Runs of consecutive virtual-key codes mapped to consecutive key symbols.
struct TKeyRun {
    std::uint16_t FirstCode;
    std::uint16_t LastCode;
    unsigned long FirstKeysym;
};

constexpr TKeyRun KeyRuns[] = {
    {0x08, 0x09, XK_BackSpace}, // Backspace, Tab
    {0x0C, 0x0C, XK_Clear},
    {0x0D, 0x0D, XK_Return},
    {0x10, 0x10, XK_Shift_L},
    {0x11, 0x11, XK_Control_L},
    {0x12, 0x12, XK_Alt_L},
    {0x13, 0x13, XK_Pause},
    {0x14, 0x14, XK_Caps_Lock},
    {0x1B, 0x1B, XK_Escape},
    {0x20, 0x20, XK_space},
    {0x21, 0x21, XK_Prior},
    {0x22, 0x22, XK_Next},
    {0x23, 0x23, XK_End},
    {0x24, 0x24, XK_Home},
    {0x25, 0x28, XK_Left}, // Left, Up, Right, Down
    {0x29, 0x29, XK_Select},
    {0x2A, 0x2A, XK_Print},
    {0x2B, 0x2B, XK_Execute},
    {0x2C, 0x2C, XK_Print}, // the Print Screen key
    {0x2D, 0x2D, XK_Insert},
    {0x2E, 0x2E, XK_Delete},
    {0x2F, 0x2F, XK_Help},
    {0x30, 0x39, XK_0},
    {0x41, 0x5A, XK_a},
    {0x5B, 0x5B, XK_Super_L},
    {0x5C, 0x5C, XK_Super_R},
    {0x5D, 0x5D, XK_Menu},
    {0x5F, 0x5F, XF86XK_Sleep},
    {0x60, 0x69, XK_KP_0},
    {0x6A, 0x6A, XK_KP_Multiply},
    {0x6B, 0x6B, XK_KP_Add},
    {0x6C, 0x6C, XK_KP_Separator},
    {0x6D, 0x6D, XK_KP_Subtract},
    {0x6E, 0x6E, XK_KP_Decimal},
    {0x6F, 0x6F, XK_KP_Divide},
    {0x70, 0x87, XK_F1}, // F1 to F24
    {0x90, 0x90, XK_Num_Lock},
    {0x91, 0x91, XK_Scroll_Lock},
    {0xA0, 0xA0, XK_Shift_L},
    {0xA1, 0xA1, XK_Shift_R},
    {0xA2, 0xA2, XK_Control_L},
    {0xA3, 0xA3, XK_Control_R},
    {0xA4, 0xA4, XK_Alt_L},
    {0xA5, 0xA5, XK_Alt_R},
    {0xA6, 0xA6, XF86XK_Back},
    {0xA7, 0xA7, XF86XK_Forward},
    {0xA8, 0xA8, XF86XK_Refresh},
    {0xA9, 0xA9, XF86XK_Stop},
    {0xAA, 0xAA, XF86XK_Search},
    {0xAB, 0xAB, XF86XK_Favorites},
    {0xAC, 0xAC, XF86XK_HomePage},
    {0xAD, 0xAD, XF86XK_AudioMute},
    {0xAE, 0xAE, XF86XK_AudioLowerVolume},
    {0xAF, 0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, 0xB0, XF86XK_AudioNext},
    {0xB1, 0xB1, XF86XK_AudioPrev},
    {0xB2, 0xB2, XF86XK_AudioStop},
    {0xB3, 0xB3, XF86XK_AudioPlay},
    {0xB4, 0xB4, XF86XK_Mail},
    {0xBA, 0xBA, XK_semicolon},
    {0xBB, 0xBB, XK_equal},
    {0xBC, 0xBC, XK_comma},
    {0xBD, 0xBD, XK_minus},
    {0xBE, 0xBE, XK_period},
    {0xBF, 0xBF, XK_slash},
    {0xC0, 0xC0, XK_grave},
    {0xDB, 0xDB, XK_bracketleft},
    {0xDC, 0xDC, XK_backslash},
    {0xDD, 0xDD, XK_bracketright},
    {0xDE, 0xDE, XK_apostrophe},
    {0xE2, 0xE2, XK_less}, // the key between left Shift and Z
};

// The X display under GDK's default display; nullptr when there is none or
// it is not an X display.
Display* DefaultXDisplay()
{
    GdkDisplay* Gdk = gdk_display_get_default();
    return Gdk && GDK_IS_X11_DISPLAY(Gdk) ? gdk_x11_display_get_xdisplay(Gdk) : nullptr;
}

bool HasXTest(Display* X)
{
    int EventBase = 0, ErrorBase = 0, Major = 0, Minor = 0;
    return XTestQueryExtension(X, &EventBase, &ErrorBase, &Major, &Minor);
}

// ---- text ---------------------------------------------------------------------

TGObjectPtr<PangoContext> ScreenPangoContext()
{
    if (GdkScreen* Screen = gdk_screen_get_default())
        return TGObjectPtr<PangoContext>(gdk_pango_context_get_for_screen(Screen));
    // No display: the resolution a screen has unless it says otherwise.
    constexpr double DefaultDotsPerInch = 96.0;
    TGObjectPtr<PangoContext> Context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    pango_cairo_context_set_resolution(Context.get(), DefaultDotsPerInch);
    return Context;
}

struct TFontDescriptionDeleter {
    void operator()(PangoFontDescription* Description) const { pango_font_description_free(Description); }
};

std::unique_ptr<PangoFontDescription, TFontDescriptionDeleter> DescribeFont(const Shared::TFont& Font)
{
    std::unique_ptr<PangoFontDescription, TFontDescriptionDeleter> Description(pango_font_description_new());
    pango_font_description_set_family(Description.get(), Font.Name.c_str());
    // Points: the context scales them by the screen's resolution.
    pango_font_description_set_size(Description.get(), Font.Size * PANGO_SCALE);
    pango_font_description_set_weight(Description.get(), Font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(Description.get(), Font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return Description;
}

} // namespace

unsigned long KeysymOfVirtualKey(std::uint16_t VirtualKey)
{
    const auto Run = std::find_if(std::begin(KeyRuns), std::end(KeyRuns), [VirtualKey](const TKeyRun& Candidate) {
        return Candidate.FirstCode <= VirtualKey && VirtualKey <= Candidate.LastCode;
    });
    return Run == std::end(KeyRuns) ? 0 : Run->FirstKeysym + (VirtualKey - Run->FirstCode);
}

bool DrawFileIcon(const std::string& FilePath, Shared::TBitmap& Bitmap)
{
    const std::filesystem::path Path = Shared::PathFromUtf8(FilePath);
    TGObjectPtr<GdkPixbuf> Pixbuf;
    if (const auto Image = Shared::ReadFirstIconImage(Path))
        Pixbuf = DecodeIconImage(*Image);
    else if (!Shared::IsPeFile(Path))
        Pixbuf = ThemeIconOf(FilePath);
    if (!Pixbuf)
        return false;
    CopyPixbuf(Pixbuf.get(), Bitmap);
    return true;
}

bool SendKeyStroke(std::uint16_t VirtualKey)
{
    const unsigned long Keysym = KeysymOfVirtualKey(VirtualKey);
    Display* X = DefaultXDisplay();
    if (Keysym == 0 || !X || !HasXTest(X))
        return false;
    const KeyCode Code = XKeysymToKeycode(X, Keysym);
    if (Code == 0)
        return false;
    XTestFakeKeyEvent(X, Code, True, CurrentTime);
    XTestFakeKeyEvent(X, Code, False, CurrentTime);
    XFlush(X);
    return true;
}

int MeasureTextWidth(const Shared::TFont& Font, const std::string& Text)
{
    if (Text.empty())
        return 0;
    const TGObjectPtr<PangoContext> Context = ScreenPangoContext();
    const TGObjectPtr<PangoLayout> Layout(pango_layout_new(Context.get()));
    const auto Description = DescribeFont(Font);
    pango_layout_set_font_description(Layout.get(), Description.get());
    pango_layout_set_text(Layout.get(), Text.c_str(), static_cast<int>(Text.size()));
    PangoRectangle Logical{};
    pango_layout_get_pixel_extents(Layout.get(), nullptr, &Logical);
    return Logical.width;
}

} // namespace Tarnwick::Platform
