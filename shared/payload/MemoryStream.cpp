// A growable in-memory stream (TMemoryStream).
#include "shared/payload/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace Tarnwick::Shared {

void TMemoryStream::Write(const void* data, std::size_t count)
{
    if (count == 0)
        return;
    const std::size_t end = FPosition + count;
    // A position set past the end is reached by zero-filling the gap.
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, data, count);
    FPosition = end;
}

std::size_t TMemoryStream::Read(void* data, std::size_t count)
{
    // A position set past the end reads nothing instead of copying.
    if (FPosition >= FData.size())
        return 0;
    const std::size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(data, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

void TMemoryStream::SetSize(std::size_t size)
{
    FData.resize(size);
    // A shrink pulls the position back so that it never lies past the end.
    FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

} // namespace Tarnwick::Shared
