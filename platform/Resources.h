// Files compiled into the executable, as symbol pairs (see cmake/Embed.cmake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Files compiled into the executable (see cmake/Embed.cmake).
#define TWK_DECLARE_RESOURCE(name)                                                                                     \
    extern "C" const std::uint8_t name[];                                                                              \
    extern "C" const std::uint8_t name##_end[];

#define TWK_RESOURCE_VIEW(name)                                                                                        \
    std::string_view(reinterpret_cast<const char*>(name), static_cast<std::size_t>(name##_end - name))
