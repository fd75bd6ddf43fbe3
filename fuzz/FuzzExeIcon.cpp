// Reads the first icon image of any bytes, as an icon file or a PE
// executable, at the size the first byte asks for; an image found must read
// back the same from the one-image icon file it becomes for the decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/exe/ExeIcon.h"

using namespace Tarnwick::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int wanted = data[0] + 1;
    const auto image = FirstIconImageOf(std::vector<std::uint8_t>(data + 1, data + size), wanted);
    if (!image)
        return 0;
    const auto again = FirstIconImageOf(image->IconFile(), wanted);
    if (!again || again->Data != image->Data || again->Width != image->Width || again->Height != image->Height)
        std::abort();
    return 0;
}
