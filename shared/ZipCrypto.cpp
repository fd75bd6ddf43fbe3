/*
 * Implements the ZIP format's traditional password cipher. Three 32-bit keys are seeded by feeding
 * each password byte through UpdateKeys and yield one keystream byte per data byte. After every
 * byte the keys advance with the plain byte, so Encrypt and Decrypt must see the bytes in archive
 * order. ZipCheckByte gives the value a reader compares with the last decrypted header byte.
 */
#include "shared/ZipCrypto.h"

#include <array>

namespace Tarnwick::Shared {
namespace {

// Builds the reflected CRC-32 table (polynomial 0xEDB88320) at compile time, eight shift steps per
// byte value.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

inline std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t b)
{
    return CrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
}

} // namespace

TZipCrypto::TZipCrypto(std::string_view password)
{
    for (char c : password)
        UpdateKeys(static_cast<std::uint8_t>(c));
}

// Only FKey2's low 16 bits count; OR-ing in 2 keeps both factors at least 2.
inline std::uint8_t TZipCrypto::StreamByte() const
{
    const std::uint32_t temp = (FKey2 | 2u) & 0xFFFFu;
    return static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
}

inline void TZipCrypto::UpdateKeys(std::uint8_t plain)
{
    FKey0 = Crc32Byte(FKey0, plain);
    FKey1 = (FKey1 + (FKey0 & 0xFFu)) * 134775813u + 1u;
    FKey2 = Crc32Byte(FKey2, static_cast<std::uint8_t>(FKey1 >> 24));
}

void TZipCrypto::Decrypt(std::uint8_t* data, std::size_t size)
{
    Decrypt(data, data, size);
}

void TZipCrypto::Decrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto plain = static_cast<std::uint8_t>(source[i] ^ StreamByte());
        UpdateKeys(plain);
        target[i] = plain;
    }
}

void TZipCrypto::Encrypt(std::uint8_t* data, std::size_t size)
{
    Encrypt(data, data, size);
}

// Keys advance with the plain byte, exactly as in Decrypt, so both directions stay in step.
void TZipCrypto::Encrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t plain = source[i];
        const auto cipher = static_cast<std::uint8_t>(plain ^ StreamByte());
        UpdateKeys(plain);
        target[i] = cipher;
    }
}

// Example: CRC 0x12345678 gives 0x12; with flag bit 0x0008 (CRC written after the data) and DOS
// time 0xABCD, it gives 0xAB.
std::uint8_t ZipCheckByte(std::uint16_t flags, std::uint16_t dosTime, std::uint32_t crc32)
{
    if (flags & 0x0008u)
        return static_cast<std::uint8_t>(dosTime >> 8);
    return static_cast<std::uint8_t>(crc32 >> 24);
}

} // namespace Tarnwick::Shared
