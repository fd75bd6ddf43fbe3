// Text files compiled into twk-pack (see cmake/EmbedText.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace Tarnwick::Pack {

struct TEmbeddedText {
    const char* Name; // the file's path in what it is written to, "/" between parts
    std::string_view Text;
};

// The files of a new project (`twk-pack new`).
extern const TEmbeddedText StarterFiles[];
extern const std::size_t StarterFilesCount;

} // namespace Tarnwick::Pack
