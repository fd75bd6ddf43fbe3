// Little-endian fields of the file formats the runtime reads and rewrites
// (ZIP records, PE headers and resources, icon files, version blocks).
// Callers check bounds before reading or writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarnwick::Shared::LittleEndian {

inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(Get16(p)) | static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

inline std::uint64_t Get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

inline std::uint16_t Get16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return Get16(bytes.data() + at);
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return Get32(bytes.data() + at);
}

inline void Put16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t value)
{
    Put16(p, static_cast<std::uint16_t>(value));
    Put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace Tarnwick::Shared::LittleEndian
