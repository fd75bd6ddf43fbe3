// Process entry of the runtime. For now it opens its own payload and reads
// the app configuration; the window and the web view build on this.
#include <cstdio>

#include "shared/ArchiveKey.h"
#include "shared/ExeUtils.h"
#include "shared/IniFile.h"
#include "shared/ZipReader.h"

using namespace Tarnwick::Shared;

int main()
{
    try {
        TExeUtils exe;
        if (!exe.ExeHasAttachedStub()) {
            ShowErrorBox(NoPayloadMessage, NoPayloadCaption);
            return 0;
        }
        TMemoryStream payload;
        exe.GetZipFromExe(payload);
        TZipReader archive;
        archive.SetPassword(GetArchiveKey());
        archive.Open(payload);
        TMemoryStream config;
        archive.ExtractToStream("twk.ini", config);
        TMemIniFile ini;
        ini.LoadFromBytes(config.Data(), config.Size());
        const std::string name = ini.ReadString("App", "Name", "");
        if (!name.empty())
            std::printf("%s\n", name.c_str());
    } catch (const std::exception& error) {
        ShowErrorBox(error.what(), "Error");
    }
    return 0;
}
