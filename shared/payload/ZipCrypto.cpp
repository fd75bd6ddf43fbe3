// The ZIP traditional encryption of payload entries.
#include "shared/payload/ZipCrypto.h"

#include <array>

namespace Tarnwick::Shared {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    // The table is built at compile time, so Crc32Byte needs only one lookup per byte.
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
    // This is one byte of a table-driven CRC step, with no initial or final inversion.
    return CrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
}

} // namespace

TZipCrypto::TZipCrypto(std::string_view password)
{
    // Each password byte goes through Update from the fixed starting keys; an empty password
    // leaves them as they are.
    TKeys keys{FKey0, FKey1, FKey2};
    for (char c : password)
        keys.Update(static_cast<std::uint8_t>(c));
    Store(keys);
}

inline std::uint8_t TZipCrypto::TKeys::StreamByte() const
{
    // Only the low 16 bits of K2 feed the stream byte, with bit 1 always set.
    const std::uint32_t temp = (K2 | 2u) & 0xFFFFu;
    return static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
}

inline void TZipCrypto::TKeys::Update(std::uint8_t plain)
{
    K0 = Crc32Byte(K0, plain);
    // Unsigned arithmetic makes this wrap modulo 2^32.
    K1 = (K1 + (K0 & 0xFFu)) * 134775813u + 1u;
    K2 = Crc32Byte(K2, static_cast<std::uint8_t>(K1 >> 24));
}

void TZipCrypto::Decrypt(std::uint8_t* data, std::size_t size)
{
    // In-place work is sound because each byte is read before its own index is written.
    Decrypt(data, data, size);
}

// The loops work on local copies of the keys: stores through a byte pointer
// may alias the members, which would force a reload of every key per byte.
void TZipCrypto::Decrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size)
{
    TKeys keys{FKey0, FKey1, FKey2};
    for (std::size_t i = 0; i < size; ++i) {
        const auto plain = static_cast<std::uint8_t>(source[i] ^ keys.StreamByte());
        // The keys advance by the recovered plaintext, just as Encrypt advances them by its input,
        // so both sides keep the same key state.
        keys.Update(plain);
        target[i] = plain;
    }
    // The keys are saved so that the next call continues the same stream: decrypting the 12-byte
    // header and then the data gives the same result as one call over both.
    Store(keys);
}

void TZipCrypto::Encrypt(std::uint8_t* data, std::size_t size)
{
    Encrypt(data, data, size);
}

void TZipCrypto::Encrypt(const std::uint8_t* source, std::uint8_t* target, std::size_t size)
{
    TKeys keys{FKey0, FKey1, FKey2};
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t plain = source[i];
        const auto cipher = static_cast<std::uint8_t>(plain ^ keys.StreamByte());
        keys.Update(plain);
        target[i] = cipher;
    }
    Store(keys);
}

void TZipCrypto::Store(const TKeys& keys)
{
    FKey0 = keys.K0;
    FKey1 = keys.K1;
    FKey2 = keys.K2;
}

std::uint8_t ZipCheckByte(std::uint16_t flags, std::uint16_t dosTime, std::uint32_t crc32)
{
    // Flag bit 3 marks an entry with a data descriptor, whose CRC may not be known when the header
    // is written.
    if (flags & 0x0008u)
        return static_cast<std::uint8_t>(dosTime >> 8);
    return static_cast<std::uint8_t>(crc32 >> 24);
}

} // namespace Tarnwick::Shared
