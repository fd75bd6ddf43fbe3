// Reads the end of image of any bytes taken as a PE or ELF file.
#include <cstddef>
#include <cstdint>

#include "shared/exe/ExeImage.h"

using namespace Tarnwick::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        GetImageEnd(TBufferImageSource(data, size));
    } catch (const EExeImageError&) {
    }
    return 0;
}
