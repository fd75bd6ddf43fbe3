// ZIP record signatures and sizes.
#pragma once

#include <cstdint>

// Record signatures and fixed sizes of the ZIP subset the payload uses.
namespace Tarnwick::Shared::ZipFormat {

constexpr std::uint32_t LocalHeaderSignature = 0x04034B50u;
constexpr std::uint32_t CentralHeaderSignature = 0x02014B50u;
constexpr std::uint32_t EndOfCentralDirSignature = 0x06054B50u;
constexpr std::uint32_t LocalHeaderSize = 30;
constexpr std::uint32_t CentralHeaderSize = 46;
constexpr std::uint32_t EndOfCentralDirSize = 22;
constexpr std::uint32_t MaxCommentSize = 0xFFFF;

// ZIP64: counts, sizes and offsets that do not fit the classic fields, which
// then hold the marker values below.
constexpr std::uint32_t Zip64EndOfCentralDirSignature = 0x06064B50u;
constexpr std::uint32_t Zip64EndLocatorSignature = 0x07064B50u;
constexpr std::uint32_t Zip64EndOfCentralDirSize = 56; // without an extensible data sector
constexpr std::uint32_t Zip64EndLocatorSize = 20;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t Zip64Version = 45;
constexpr std::uint16_t Marker16 = 0xFFFF;
constexpr std::uint32_t Marker32 = 0xFFFFFFFFu;

constexpr std::uint16_t FlagEncrypted = 0x0001;
constexpr std::uint16_t FlagDataDescriptor = 0x0008;
constexpr std::uint16_t FlagStrongEncryption = 0x0040;
constexpr std::uint16_t FlagUtf8Names = 0x0800;

constexpr std::uint16_t MethodStored = 0;
constexpr std::uint16_t MethodDeflated = 8;

} // namespace Tarnwick::Shared::ZipFormat
