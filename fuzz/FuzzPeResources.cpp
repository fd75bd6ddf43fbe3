// Reads the resource tree of any bytes: as a whole PE image when they begin
// with "MZ" (then writes the tree back and checks it reads the same), else
// as a bare resource directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/exe/PeResources.h"

using namespace Tarnwick::Shared;

namespace {

void RoundTrip(const std::uint8_t* data, std::size_t size)
{
    TPeImage image(std::vector<std::uint8_t>(data, data + size));
    const TPeResources resources = image.ReadResources();
    try {
        image.WriteResources(resources);
    } catch (const EPeResourceError&) {
        return; // a layout the rewriter refuses to change
    }
    TPeResources reread = TPeImage(image.Bytes()).ReadResources();
    TPeResources sorted = resources;
    sorted.Sort();
    if (reread.Items.size() != sorted.Items.size())
        std::abort();
    for (std::size_t i = 0; i < sorted.Items.size(); ++i)
        if (reread.Items[i].Data != sorted.Items[i].Data || !(reread.Items[i].Name == sorted.Items[i].Name))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        if (size >= 2 && data[0] == 'M' && data[1] == 'Z')
            RoundTrip(data, size);
        else
            ParseResourceDirectory(data, size, 0x1000, nullptr, nullptr);
    } catch (const EPeResourceError&) {
    }
    return 0;
}
