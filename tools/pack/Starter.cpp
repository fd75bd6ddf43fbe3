// `twk-pack new`: a starter project to begin an app from.
#include "tools/pack/Starter.h"

#include <string_view>
#include <system_error>

#include "shared/settings/AppRules.h"
#include "shared/system/FileIo.h"
#include "shared/text/TextHelpers.h"
#include "tools/pack/EmbeddedText.h"
#include "tools/pack/Packer.h"

namespace Tarnwick::Pack {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path)
{
    // Copied byte by byte so the UTF-8 text ends up in a std::string whatever character type
    // u8string returns.
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Escapes the four characters that matter in text and double-quoted attributes; single quotes stay
// as they are.
std::string HtmlEscaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The values put into the templates, each as the file's kind of text needs it.
struct TStarterValues {
    std::string ID;
    std::string Name;
    std::string FileName;
};

std::string Filled(std::string_view fileName, std::string_view text, const TStarterValues& values)
{
    // Only names longer than five characters ending in ".html" count; there ID and Name are
    // escaped, so a name "A&B" becomes "A&amp;B" in the page but stays "A&B" in twk.ini. FileName
    // is never escaped.
    const bool html = fileName.size() > 5 && fileName.substr(fileName.size() - 5) == ".html";
    std::string filled(text);
    filled = Shared::Text::ReplaceAll(filled, "{{ID}}", html ? HtmlEscaped(values.ID) : values.ID);
    filled = Shared::Text::ReplaceAll(filled, "{{NAME}}", html ? HtmlEscaped(values.Name) : values.Name);
    return Shared::Text::ReplaceAll(filled, "{{FILE}}", values.FileName);
}

void RefuseUsedFolder(const fs::path& folder)
{
    std::error_code error;
    // symlink_status counts even a dangling link as existing; a missing folder is accepted and
    // created later by WriteStarterFile.
    if (!fs::exists(fs::symlink_status(folder, error)))
        return;
    if (!fs::is_directory(folder, error))
        throw EPackError("cannot make a project at " + folder.string() + ": it is not a folder");
    if (!fs::is_empty(folder, error))
        throw EPackError("cannot make a project in " + folder.string() +
                         ": the folder is not empty (choose a new or empty folder)");
    if (error)
        throw EPackError("cannot read " + folder.string() + ": " + error.message());
}

TStarterValues StarterValues(const TStarterOptions& options)
{
    // A path given with a trailing separator normalizes to an empty filename; then the last real
    // component is used, so "apps/demo/" gives "demo".
    std::string folderName = Utf8(fs::absolute(options.Folder).lexically_normal().filename());
    if (folderName.empty())
        folderName = Utf8(fs::absolute(options.Folder).lexically_normal().parent_path().filename());
    // FileName is the default ID without its "com.example." prefix and always comes from the
    // folder, even when --id is given: folder "My App" gives "my-app".
    TStarterValues values{options.ID.empty() ? DefaultAppID(folderName) : options.ID,
                          options.Name.empty() ? folderName : options.Name,
                          DefaultAppID(folderName).substr(std::string_view("com.example.").size())};
    if (auto problem = Shared::AppIDProblem(values.ID))
        throw EPackError("--id '" + values.ID + "' " + *problem);
    if (values.Name.empty())
        throw EPackError("--name is empty; the app needs a name");
    // The string_view carries an explicit length of three so the NUL character is among those
    // searched for.
    if (values.Name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw EPackError("--name holds a line break; it must fit on one line of twk.ini");
    return values;
}

void WriteStarterFile(const fs::path& path, const std::string& text)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    Shared::TFilePtr file(Shared::OpenFile(path, "wb"));
    // A failed create_directories is caught here together with the open and write, under one
    // message naming the file.
    if (error || !file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0)
        throw EPackError("cannot write " + path.string());
}

} // namespace

std::string DefaultAppID(const std::string& folderName)
{
    // Traced: "My Cool_App!" gives "my-cool-app". A leading separator adds no dash because the
    // slug is still empty, trailing dashes are dropped, and bytes outside ASCII letters and
    // digits, UTF-8 included, act as separators; a name with none left gives "app".
    std::string slug;
    for (char c : folderName) {
        const char lower = Shared::Text::LowerAscii(c);
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (plain)
            slug += lower;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return "com.example." + (slug.empty() ? std::string("app") : slug);
}

void CreateStarterProject(const TStarterOptions& options)
{
    // Both refusals run before the first file is written, so a refused project leaves nothing
    // behind.
    RefuseUsedFolder(options.Folder);
    const TStarterValues values = StarterValues(options);
    for (std::size_t i = 0; i < StarterFilesCount; ++i) {
        const TEmbeddedText& file = StarterFiles[i];
        // Template names are UTF-8, hence u8path.
        WriteStarterFile(options.Folder / fs::u8path(file.Name), Filled(file.Name, file.Text, values));
    }
}

} // namespace Tarnwick::Pack
