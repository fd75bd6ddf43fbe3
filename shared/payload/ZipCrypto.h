// The ZIP traditional encryption of payload entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tarnwick::Shared {

// Traditional PKWARE encryption (APPNOTE 6.1): three 32-bit keys updated by
// every plaintext byte.
class TZipCrypto {
public:
    static constexpr std::size_t HeaderSize = 12;

    explicit TZipCrypto(std::string_view password);

    void Decrypt(std::uint8_t* data, std::size_t size);
    void Decrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size);
    void Encrypt(std::uint8_t* data, std::size_t size);
    void Encrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size);

private:
    struct TKeys {
        std::uint32_t K0, K1, K2;
        std::uint8_t StreamByte() const;
        void Update(std::uint8_t plain);
    };
    void Store(const TKeys& keys);

    std::uint32_t FKey0 = 0x12345678u;
    std::uint32_t FKey1 = 0x23456789u;
    std::uint32_t FKey2 = 0x34567890u;
};

// The byte a decrypted encryption header must end with: the high byte of the
// DOS modification time when the entry has a data descriptor (flag bit 3),
// otherwise the high byte of the CRC-32.
std::uint8_t ZipCheckByte(std::uint16_t flags, std::uint16_t dosTime, std::uint32_t crc32);

} // namespace Tarnwick::Shared
