// Bridge handlers of the window namespace (window.*): style, state, title,
// zoom, size and border of the main window.

#include "shared/bridge/BridgeHandlers.h"

#include "shared/system/SysUtils.h"
#include "shared/text/DecimalText.h"
#include "shared/text/StrUtils.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace Tarnwick::Shared::Bridge {

namespace {

constexpr std::string_view OnTopStyle = "ontop";
constexpr std::string_view NormalStyle = "normal";

// The names of the states on the wire, matched exactly.
constexpr std::array<std::pair<std::string_view, TBridgeWindowState>, 3> StateNames = {{
    {"normal", TBridgeWindowState::Normal},
    {"minimized", TBridgeWindowState::Minimized},
    {"maximized", TBridgeWindowState::Maximized},
}};

// The names of the borders on the wire, indexed by border number.
constexpr std::array<std::string_view, 6> BorderNames = {"none",   "single",     "sizeable",
                                                         "dialog", "toolwindow", "sizetoolwindow"};

template <typename TValue, std::size_t Count>
std::string_view NameOf(const std::array<std::pair<std::string_view, TValue>, Count>& Names, TValue Value)
{
    for (const auto& [Name, Named] : Names)
        if (Named == Value)
            return Name;
    return {};
}

std::optional<TBridgeWindowBorder> FindBorder(std::string_view Name)
{
    for (std::size_t Index = 0; Index < BorderNames.size(); ++Index)
        if (BorderNames[Index] == Name)
            return static_cast<TBridgeWindowBorder>(Index);
    return std::nullopt;
}

// The integer a text starts with, after blanks and a sign: decimal digits,
// or hexadecimal digits after "$" or "0x"; 0 when it starts with none or the
// number does not fit 32 bits.
int LeadingInt(std::string_view Text)
{
    std::size_t End = std::min(Text.find_first_not_of(' '), Text.size());
    if (End < Text.size() && (Text[End] == '-' || Text[End] == '+'))
        ++End;
    const std::string_view Rest = Text.substr(End);
    const bool Hex = Rest.starts_with('$') || Rest.starts_with("0x") || Rest.starts_with("0X");
    End += Hex ? (Rest[0] == '$' ? 1 : 2) : 0;
    const char* Digits = Hex ? "0123456789abcdefABCDEF" : "0123456789";
    End = std::min(Text.find_first_not_of(Digits, End), Text.size());
    return BridgeStrToInt(Text.substr(0, End)).value_or(0);
}

// A decimal number with "." as its separator and nothing else around it but
// blanks; no thousands separator, no infinity.
std::optional<double> ReadDecimal(std::string_view Text)
{
    Text.remove_prefix(std::min(Text.find_first_not_of(' '), Text.size()));
    Text.remove_suffix(Text.size() - std::min(Text.find_last_not_of(' ') + 1, Text.size()));
    if (Text.starts_with('+'))
        Text.remove_prefix(1);
    double Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

} // namespace

TBridgeWindowBorder BridgeBorderOf(std::int32_t WindowBorder)
{
    if (WindowBorder < 0 || WindowBorder >= static_cast<std::int32_t>(BorderNames.size()))
        return TBridgeWindowBorder::Sizeable;
    return static_cast<TBridgeWindowBorder>(WindowBorder);
}

std::string ZoomText(double Factor, std::string_view DecimalSeparator)
{
    std::string Text = Text::DecimalText(Factor, 15, 'g');
    if (const std::size_t Point = Text.find('.'); Point != std::string::npos)
        Text.replace(Point, 1, DecimalSeparator);
    return Text;
}

void WindowGetStyle(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(Window.StaysOnTop() ? OnTopStyle : NormalStyle));
}

// "ontop" keeps the window on top; every other name makes it ordinary.
void WindowSetStyle(TBridgeCall& Call, IBridgeWindow& Window)
{
    Window.SetStaysOnTop(Call.ReadStringArg("style", NormalStyle) == OnTopStyle);
    Call.PostSuccess(JsonBool(true));
}

void WindowGetState(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(NameOf(StateNames, Window.State())));
}

// While the tray icon is shown, a minimized window hides behind it and the
// other states show it in front. An unknown name changes nothing.
void WindowSetState(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window)
{
    const std::string Name = Call.ReadStringArg("state", "normal");
    const bool InTray = App.TrayIconVisible && App.TrayIconVisible();
    for (const auto& [StateName, State] : StateNames) {
        if (StateName != Name)
            continue;
        Window.SetState(State);
        if (InTray && State == TBridgeWindowState::Minimized) {
            Window.Hide();
        } else if (InTray) {
            Window.Show();
            Window.BringToFront();
        }
    }
    Call.PostSuccess(JsonBool(true));
}

void WindowGetTitle(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(Window.Title()));
}

void WindowSetTitle(TBridgeCall& Call, IBridgeWindow& Window)
{
    Window.SetTitle(Call.ReadStringArg("title", ""));
    Call.PostSuccess(JsonBool(true));
}

void WindowGetZoom(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(ZoomText(Window.Zoom(), UserDecimalSeparator())));
}

// A factor that is not read resets the zoom to 100 % and answers false.
void WindowSetZoom(TBridgeCall& Call, IBridgeWindow& Window)
{
    const std::optional<double> Factor = ReadDecimal(Call.ReadStringArg("factor", ""));
    Window.SetZoom(Factor.value_or(1.0));
    Call.PostSuccess(JsonBool(Factor.has_value()));
}

void WindowGetSize(TBridgeCall& Call, IBridgeWindow& Window)
{
    const TBridgeWindowRect Bounds = Window.Bounds();
    std::array<char, 128> Text{};
    const int Length = std::snprintf(Text.data(), Text.size(), R"({"top": %d, "left": %d, "width": %d, "height": %d})",
                                     Bounds.Top, Bounds.Left, Bounds.Width, Bounds.Height);
    Call.PostSuccess(std::string_view(Text.data(), static_cast<std::size_t>(Length)));
}

// Each member left out keeps the window's value; each given one counts by
// the integer it starts with ("800.7" is 800).
void WindowSetSize(TBridgeCall& Call, IBridgeWindow& Window)
{
    TBridgeWindowRect Bounds = Window.Bounds();
    for (auto [Name, Value] : {std::pair{"top", &Bounds.Top}, std::pair{"left", &Bounds.Left},
                               std::pair{"width", &Bounds.Width}, std::pair{"height", &Bounds.Height}})
        *Value = LeadingInt(Call.ReadStringArg(Name, std::to_string(*Value)));
    Window.SetBounds(Bounds);
    Call.PostSuccess(JsonBool(true));
}

void WindowGetBorder(TBridgeCall& Call, IBridgeWindow& Window)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(BorderNames[static_cast<std::size_t>(Window.Border())]));
}

// No reply; an unknown name changes nothing. A border the bridge cannot
// read is answered with a failure, as for every call.
void WindowSetBorder(TBridgeCall& Call, IBridgeWindow& Window)
{
    const std::optional<TBridgeWindowBorder> Border = FindBorder(Call.ReadStringArg("border", "sizeable"));
    Call.NoReply();
    if (Border)
        Window.SetBorder(*Border);
}

} // namespace Tarnwick::Shared::Bridge
