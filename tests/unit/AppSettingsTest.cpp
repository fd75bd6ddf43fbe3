/*
 * Checks that TAppSettings::Read turns each key of section App in an INI text into the matching
 * settings field. Read parses the text into an in-memory TMemIniFile, so no file on disk is
 * involved. Field renders the named field as text, so every case can be compared as a string. Each
 * TCase holds the INI text, the key, and the expected text. One parameterised test runs both
 * tables: Defaults with an empty text, and Parsing with one key set per case.
 */
#include "shared/settings/AppSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using Tarnwick::Shared::TAppSettings;
using Tarnwick::Shared::TMemIniFile;

namespace {

// Each key's value as text, looked up by the key's name in twk.ini.
std::string Field(const TAppSettings& s, const std::string& key)
{
    using TRender = std::function<std::string(const TAppSettings&)>;
    // The static map is built on the first call and shared by all cases. Its keys are the INI key
    // names, so the Key of a case doubles as the field selector. Numbers and bools go through
    // std::to_string, so a bool field shows as "1" or "0".
    static const std::map<std::string, TRender> fields = {
        {"ID", [](auto& v) { return v.ID; }},
        {"Name", [](auto& v) { return v.Name; }},
        {"DirName", [](auto& v) { return v.DirName; }},
        {"IndexHtml", [](auto& v) { return v.IndexHtml; }},
        {"Theme", [](auto& v) { return v.Theme; }},
        {"WebviewArguments", [](auto& v) { return v.WebviewArguments; }},
        {"Password", [](auto& v) { return v.Password; }},
        {"EdgeInstaller", [](auto& v) { return std::to_string(v.EdgeInstaller); }},
        {"InstallFormColor", [](auto& v) { return std::to_string(v.InstallFormColor); }},
        {"InstallIndicatorColor", [](auto& v) { return std::to_string(v.InstallIndicatorColor); }},
        {"InstallIndicatorType", [](auto& v) { return std::to_string(v.InstallIndicatorType); }},
        {"AllowInstances", [](auto& v) { return std::to_string(v.AllowInstances); }},
        {"AllowDebug", [](auto& v) { return std::to_string(v.AllowDebug); }},
        {"AllowZoom", [](auto& v) { return std::to_string(v.AllowZoom); }},
        {"AllowContextMenu", [](auto& v) { return std::to_string(v.AllowContextMenu); }},
        {"DynamicAppTitle", [](auto& v) { return std::to_string(v.DynamicAppTitle); }},
        {"Top", [](auto& v) { return std::to_string(v.Top); }},
        {"Left", [](auto& v) { return std::to_string(v.Left); }},
        {"Width", [](auto& v) { return std::to_string(v.Width); }},
        {"Height", [](auto& v) { return std::to_string(v.Height); }},
        {"MaxWidth", [](auto& v) { return std::to_string(v.MaxWidth); }},
        {"MaxHeight", [](auto& v) { return std::to_string(v.MaxHeight); }},
        {"MinWidth", [](auto& v) { return std::to_string(v.MinWidth); }},
        {"MinHeight", [](auto& v) { return std::to_string(v.MinHeight); }},
        {"WindowPosition", [](auto& v) { return std::to_string(v.WindowPosition); }},
        {"WindowStyle", [](auto& v) { return std::to_string(v.WindowStyle); }},
        {"WindowBorder", [](auto& v) { return std::to_string(v.WindowBorder); }},
        {"WindowState", [](auto& v) { return std::to_string(v.WindowState); }},
        {"WindowOrder", [](auto& v) { return std::to_string(v.WindowOrder); }},
    };
    // map::at throws std::out_of_range on an unknown key, so a misspelt Key in a case fails the
    // test instead of being compared against some value.
    return fields.at(key)(s);
}

// Returns the settings by value, so each case starts from fresh defaults and cases cannot affect
// one another.
TAppSettings Read(const std::string& text)
{
    TMemIniFile ini;
    ini.SetText(text);
    return TAppSettings::Read(ini);
}

// Plain const char* members let both tables be constexpr arrays; EXPECT_EQ compares Expected
// against the std::string from Field by content.
struct TCase {
    const char* Ini;
    const char* Key;
    const char* Expected;
};

// An empty twk.ini: every key of section App takes its default.
constexpr TCase Defaults[] = {
    {"", "ID", ""},
    {"", "Name", ""},
    {"", "DirName", ""},
    {"", "IndexHtml", "index.html"},
    {"", "Theme", "Windows"},
    {"", "WebviewArguments", ""},
    {"", "Password", ""},
    {"", "EdgeInstaller", "1"},
    {"", "InstallFormColor", "-16777190"},
    {"", "InstallIndicatorColor", "1"},
    {"", "InstallIndicatorType", "0"},
    {"", "AllowInstances", "0"},
    {"", "AllowDebug", "0"},
    {"", "AllowZoom", "0"},
    {"", "AllowContextMenu", "0"},
    {"", "DynamicAppTitle", "0"},
    {"", "Top", "50"},
    {"", "Left", "50"},
    {"", "Width", "800"},
    {"", "Height", "600"},
    {"", "MaxWidth", "0"},
    {"", "MaxHeight", "0"},
    {"", "MinWidth", "0"},
    {"", "MinHeight", "0"},
    {"", "WindowPosition", "0"},
    {"", "WindowStyle", "0"},
    {"", "WindowBorder", "2"},
    {"", "WindowState", "0"},
    {"", "WindowOrder", "0"},
};

// Each key is read from its own name, with the read its type has.
constexpr TCase Parsing[] = {
    {"[app]\nid=com.example.x", "ID", "com.example.x"},
    {"[App]\nName = Notes \n", "Name", "Notes"},
    {"[App]\nDirName=www/app", "DirName", "www/app"},
    {"[App]\nIndexHtml=", "IndexHtml", ""},
    {"[App]\nTheme=Ruby Graphite", "Theme", "Ruby Graphite"},
    {"[App]\nWebviewArguments=  --a --b", "WebviewArguments", "--a --b"},
    {"[App]\nPassword=\"s e\"", "Password", "\"s e\""},
    {"[App]\nEdgeInstaller=0", "EdgeInstaller", "0"},
    {"[App]\nInstallFormColor=$00FF0000", "InstallFormColor", "16711680"},
    {"[App]\nInstallIndicatorColor=0", "InstallIndicatorColor", "0"},
    {"[App]\nInstallIndicatorType=2", "InstallIndicatorType", "2"},
    {"[App]\nAllowInstances=2", "AllowInstances", "1"},
    {"[App]\nAllowDebug=1", "AllowDebug", "1"},
    {"[App]\nAllowZoom=true", "AllowZoom", "0"},
    {"[App]\nAllowContextMenu=-1", "AllowContextMenu", "1"},
    {"[App]\nDynamicAppTitle=1", "DynamicAppTitle", "1"},
    {"[App]\nTop=7", "Top", "7"},
    {"[App]\nLeft=-3", "Left", "-3"},
    {"[App]\nWidth = 1024", "Width", "1024"},
    {"[App]\nWidth=0x400", "Width", "1024"},
    {"[App]\nWidth=wide", "Width", "800"},
    {"[App]\n;Width=5", "Width", "800"},
    {"[Other]\nWidth=5", "Width", "800"},
    {"[App]\nHeight=$400", "Height", "1024"},
    {"[App]\nMaxWidth=1200", "MaxWidth", "1200"},
    {"[App]\nMaxHeight=900", "MaxHeight", "900"},
    {"[App]\nMinWidth=300", "MinWidth", "300"},
    {"[App]\nMinHeight=200", "MinHeight", "200"},
    {"[App]\nWindowPosition=1", "WindowPosition", "1"},
    {"[App]\nWindowStyle=1", "WindowStyle", "1"},
    {"[App]\nWindowBorder=7", "WindowBorder", "7"},
    {"[App]\nWindowState=1", "WindowState", "1"},
    {"[App]\nWindowOrder=1", "WindowOrder", "1"},
};

// The fixture adds nothing; it only fixes the parameter type that TEST_P and ValuesIn need.
class AppSettingsKeys : public testing::TestWithParam<TCase> {};

TEST_P(AppSettingsKeys, ReadAsTheKeyIsTyped)
{
    const TCase& c = GetParam();
    // The streamed key and INI text name the failing row. For example, the case
    // "[App]\nAllowInstances=2" expects "1": the bool reads true from 2, and to_string prints it
    // as "1".
    EXPECT_EQ(Field(Read(c.Ini), c.Key), c.Expected) << c.Key << " from \"" << c.Ini << "\"";
}

INSTANTIATE_TEST_SUITE_P(Defaults, AppSettingsKeys, testing::ValuesIn(Defaults));
// The Parsing rows show these rules. The section name matches without regard to case, and values
// are trimmed. "0x400" and "$400" both give 1024. Text that is not a number ("wide"), a commented
// line (";Width=5") and another section all leave Width at 800. For bools, 2 and -1 read as true,
// while "true" reads as false.
INSTANTIATE_TEST_SUITE_P(Parsing, AppSettingsKeys, testing::ValuesIn(Parsing));

} // namespace
