// Rules that both the runtime and the packer apply to an app's configuration.
#include "shared/settings/AppRules.h"

#include "shared/settings/IniFile.h"
#include "shared/text/TextHelpers.h"

#include <algorithm>

namespace Tarnwick::Shared {
namespace {

// The reason given for a required key whose value is empty; the reader's result gives an absent
// key the same empty string.
constexpr std::string_view Missing = "is missing or empty";

bool HasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Only whole parts are matched: "..a" or "a." passes.
bool IsDotName(std::string_view part)
{
    return part == "." || part == "..";
}

// The value as it can be shown in a message: control characters as \xNN.
std::string Shown(std::string_view value)
{
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 on are kept, so UTF-8 text shows as it is; a tab, for example, shows as
        // \x09.
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            Text::AppendHex(shown, byte, 2);
        } else {
            shown += c;
        }
    }
    return shown;
}

// Passes nothing through when there is no problem. Otherwise the message names the key, shows a
// non-empty value in parentheses and ends with the reason, e.g. "key ID in section [App] ('a/b')
// holds a path separator …".
std::optional<std::string> KeyProblem(std::string_view key, std::string_view value,
                                      const std::optional<std::string>& problem)
{
    if (!problem)
        return std::nullopt;
    const std::string shown = value.empty() ? std::string() : " ('" + Shown(value) + "')";
    return "key " + std::string(key) + " in section [App]" + shown + " " + *problem;
}

} // namespace

std::optional<std::string> ConfigTextProblem(const std::uint8_t* data, std::size_t size)
{
    // An empty result means no unsupported byte-order mark was found.
    const std::string_view encoding = UnsupportedTextEncoding(data, size);
    if (encoding.empty())
        return std::nullopt;
    return "twk.ini is " + std::string(encoding) +
           " text, which cannot be read; save it as UTF-8 (or UTF-16) with the same content";
}

// The checks run in order and the first that fails gives the reason.
std::optional<std::string> AppIDProblem(std::string_view id)
{
    if (id.empty())
        return std::string(Missing);
    if (HasNul(id))
        return "holds a NUL character";
    if (id.find_first_of("/\\") != std::string_view::npos)
        return "holds a path separator ('/' or '\\'); it names the app's own folder, so it must be one plain name";
    if (IsDotName(id))
        return "is '.' or '..', which names no folder of its own";
    return std::nullopt;
}

std::optional<std::string> DirNameProblem(std::string_view dirName)
{
    if (dirName.empty())
        return std::string(Missing);
    if (HasNul(dirName))
        return "holds a NUL character";
    if (dirName.find('\\') != std::string_view::npos)
        return "holds '\\'; folders inside it are separated by '/'";
    if (dirName.front() == '/')
        return "is an absolute path; it names a folder inside the project folder";
    // start may equal the size, so a trailing '/' yields one last empty part and is refused.
    // "a//b" gives the parts "a" and "", and stops at the empty one.
    for (std::size_t start = 0; start <= dirName.size();) {
        // find gives npos for the last part; the min turns it into the end of the text.
        const std::size_t end = std::min(dirName.find('/', start), dirName.size());
        const std::string_view part = dirName.substr(start, end - start);
        if (part.empty())
            return "has an empty part; write the folder's path without a trailing or doubled '/'";
        if (IsDotName(part))
            return "has a '.' or '..' part; write the folder's path inside the project folder without them";
        start = end + 1;
    }
    return std::nullopt;
}

// ID is checked first, then Name (which must only be non-empty), then DirName; only the first
// failure is reported.
std::optional<std::string> RequiredKeysProblem(std::string_view id, std::string_view name, std::string_view dirName)
{
    if (auto problem = KeyProblem("ID", id, AppIDProblem(id)))
        return problem;
    if (name.empty())
        return KeyProblem("Name", name, std::string(Missing));
    return KeyProblem("DirName", dirName, DirNameProblem(dirName));
}

bool IsUsableAppID(std::string_view id)
{
    return !AppIDProblem(id);
}

std::optional<std::string> WebviewArgumentsProblem(std::string_view arguments)
{
    // A value of exactly MaxWebviewArgumentsBytes bytes is still accepted.
    if (arguments.size() <= MaxWebviewArgumentsBytes)
        return std::nullopt;
    // The value itself is left out: it is too long to show.
    return "key WebviewArguments in section [App] is " + std::to_string(arguments.size()) +
           " bytes long; the web engine can be passed at most " + std::to_string(MaxWebviewArgumentsBytes) +
           " bytes of arguments";
}

} // namespace Tarnwick::Shared
