// A growable in-memory stream (TMemoryStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarnwick::Shared {

// A growable byte buffer with a read/write position, the in-memory stream
// that holds the payload and receives extracted entries.
class TMemoryStream {
public:
    TMemoryStream() = default;

    // Writes at the current position, growing the buffer as needed, and
    // advances the position.
    void Write(const void* data, std::size_t count);
    // Reads up to `count` bytes from the current position; returns how many.
    std::size_t Read(void* data, std::size_t count);

    std::size_t Position() const { return FPosition; }
    void SetPosition(std::size_t position) { FPosition = position; }
    std::size_t Size() const { return FData.size(); }
    void SetSize(std::size_t size);
    void Reserve(std::size_t capacity) { FData.reserve(capacity); }
    void Clear();

    const std::uint8_t* Data() const { return FData.data(); }
    std::uint8_t* Data() { return FData.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return FData; }

private:
    std::vector<std::uint8_t> FData;
    std::size_t FPosition = 0;
};

} // namespace Tarnwick::Shared
