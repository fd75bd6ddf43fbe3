// Opens any bytes as a payload archive and reads every entry, with and
// without the password, as the runtime would with a damaged payload.
#include <cstddef>
#include <cstdint>

#include "shared/payload/MemoryStream.h"
#include "shared/payload/ZipReader.h"

using namespace Tarnwick::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TZipReader archive;
    archive.SetPassword(size % 2 ? "secret" : "");
    try {
        archive.Open(data, size);
    } catch (const EZipError&) {
        return 0;
    }
    for (std::size_t i = 0; i < archive.Count(); ++i) {
        const std::string name = archive.Entry(i).Name;
        TMemoryStream target;
        archive.ExtractToStream(name, target);
        if (archive.FindFile(name) < 0)
            __builtin_trap(); // every listed entry must be found by its name
    }
    return 0;
}
