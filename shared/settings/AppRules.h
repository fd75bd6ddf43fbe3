// What start-up requires of an app's twk.ini. The runtime ends start-up when
// a rule fails; the packer refuses the project with the same reason, so that
// it never makes an app the runtime could not start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Shared {

// Why the bytes of twk.ini cannot be read as text at all (they carry the
// byte-order mark of an encoding the reader does not decode), or nothing.
std::optional<std::string> ConfigTextProblem(const std::uint8_t* data, std::size_t size);

// Why the value of ID cannot be used, or nothing. The ID names the app's
// per-user folder and its single-instance lock: one plain path component.
std::optional<std::string> AppIDProblem(std::string_view id);

// Why the value of DirName cannot be used, or nothing. Content entries are
// named DirName + "/" + the file's path, and the runtime looks them up that
// way: a relative path of plain names joined by single "/", without "." or
// ".." parts, so that it names the same entries as the folder it was made from.
std::optional<std::string> DirNameProblem(std::string_view dirName);

// The first reason start-up cannot go on with these values of the keys ID,
// Name and DirName of section App, naming the key; nothing when all three
// are usable.
std::optional<std::string> RequiredKeysProblem(std::string_view id, std::string_view name, std::string_view dirName);

bool IsUsableAppID(std::string_view id);

// The longest value of WebviewArguments, in bytes. Start-up hands the value
// to the web engine through an environment variable that the engine's child
// processes inherit: Linux takes at most 128 KiB for one such string and
// Windows 32,767 characters for a variable, so a longer value would stop the
// engine from starting its processes at all.
constexpr std::size_t MaxWebviewArgumentsBytes = 16384;

// Why the value of WebviewArguments cannot be passed to the web engine (it
// is too long), naming the key and the limit; nothing when it can.
std::optional<std::string> WebviewArgumentsProblem(std::string_view arguments);

} // namespace Tarnwick::Shared
