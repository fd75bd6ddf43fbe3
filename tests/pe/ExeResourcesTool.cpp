// Runs TExeUtils' icon or version rewrite on one executable, so that the
// tests can apply the same input through the Windows build (under Wine) and
// the Linux build and compare the results:
//   twk-exeres-tool icon EXE ICO
//   twk-exeres-tool version EXE COMPANY DESCRIPTION FILEVERSION INTERNAL
//                   COPYRIGHT TRADEMARKS ORIGINAL PROGRAMID PRODUCT
//                   PRODUCTVERSION COMMENTS
// Prints "changed", "stored" or "not stored"; on an error prints
// "error: <message>" and exits with 1. Arguments are taken as UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "shared/exe/ExeUtils.h"
#include "shared/system/PageFiles.h"
#include "shared/text/Utf8.h"

namespace {

using Tarnwick::Shared::TExeUtils;

constexpr std::size_t VersionFieldCount = 11;

int Run(const std::vector<std::string>& args)
{
    const bool icon = args.size() == 4 && args[1] == "icon";
    const bool version = args.size() == 3 + VersionFieldCount && args[1] == "version";
    if (!icon && !version) {
        std::fputs("usage: twk-exeres-tool icon EXE ICO | version EXE <11 values>\n", stderr);
        return 2;
    }
    const std::filesystem::path exe = Tarnwick::Shared::PathFromUtf8(args[2]);
    try {
        if (icon) {
            TExeUtils::ChangeExeIcon(exe, Tarnwick::Shared::PathFromUtf8(args[3]));
            std::puts("changed");
        } else {
            const auto* v = &args[3];
            const bool stored =
                TExeUtils::UpdateExeInfo(exe, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
            std::puts(stored ? "stored" : "not stored");
        }
    } catch (const Tarnwick::Shared::EExeError& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Tarnwick::Shared::Utf8::FromWide(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv)
{
    return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
