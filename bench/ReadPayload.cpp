// Reads every entry of an app's payload the way the runtime does: the whole
// payload into memory, then each entry decrypted and checked.
#include <cstdio>
#include <exception>

#include "shared/exe/ExeUtils.h"
#include "shared/payload/ArchiveKey.h"
#include "shared/payload/ZipReader.h"

using namespace Tarnwick::Shared;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: twk-bench-read-payload APP\n");
        return 2;
    }
    try {
        TExeUtils exe(argv[1]);
        TMemoryStream payload;
        exe.GetZipFromExe(payload);
        TZipReader archive;
        archive.SetPassword(GetArchiveKey());
        archive.Open(payload);
        unsigned long long bytes = 0;
        for (std::size_t i = 0; i < archive.Count(); ++i)
            bytes += archive.ReadEntry(i).size();
        std::printf("entries=%zu bytes=%llu\n", archive.Count(), bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "twk-bench-read-payload: %s\n", error.what());
        return 1;
    }
    return 0;
}
