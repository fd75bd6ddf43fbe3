// The resource update on systems without the Windows resource services: our
// own section rewriter. The file is read and parsed when the update begins;
// changes go to a copy of its resource list; the commit writes a sibling
// file and renames it over the executable, so a failure leaves it as it was.
#include "shared/exe/ResourceUpdater.h"

#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t NeutralLanguage = 0;

// The resource the system's lookup picks without a language: the neutral
// one first, else the first listed.
const TPeResource* FindPreferred(const TPeResources& resources, const TResId& type, const TResId& name)
{
    if (const auto* neutral = resources.Find(type, name, NeutralLanguage))
        return neutral;
    const auto languages = resources.Languages(type, name);
    return languages.empty() ? nullptr : resources.Find(type, name, languages.front());
}

// An executable the current user may write: the system's update refuses
// any other before it reads a byte.
std::optional<std::vector<std::uint8_t>> ReadWritableFile(const fs::path& path)
{
    TFilePtr writable(OpenFile(path, "r+b"));
    if (!writable)
        return std::nullopt;
    writable.reset();
    return ReadFileBytes(path);
}

class TPeResourceUpdater final : public IResourceUpdater {
public:
    TPeResourceUpdater(fs::path path, TPeImage image, TPeResources resources)
        : FPath(std::move(path)), FImage(std::move(image)), FModule(std::move(resources)), FPending(FModule)
    {
    }

    bool LoadModule() override { return true; }

    TFindResult Find(const TResId& type, const TResId& name, std::span<const std::uint8_t>& data) override
    {
        const TPeResource* found = FindPreferred(FModule, type, name);
        if (!found)
            return TFindResult::NotFound;
        data = found->Data;
        return TFindResult::Found;
    }

    std::optional<std::uint16_t> FirstLanguage(const TResId& type, const TResId& name) override
    {
        const auto languages = FModule.Languages(type, name);
        return languages.empty() ? std::nullopt : std::optional<std::uint16_t>(languages.front());
    }

    bool Update(const TResId& type, const TResId& name, std::uint16_t language,
                std::span<const std::uint8_t> data) override
    {
        FPending.Set(type, name, language, {data.begin(), data.end()});
        return true;
    }

    bool Remove(const TResId& type, const TResId& name, std::uint16_t language) override
    {
        // Deleting what is already gone is no failure, as with the system.
        FPending.Delete(type, name, language);
        return true;
    }

    bool Commit() override
    {
        try {
            FImage.WriteResources(FPending);
        } catch (const EPeResourceError&) {
            return false;
        }
        std::string error;
        return WriteFileWhole(FPath, FImage.Bytes(), TExistingFile::Replace, error);
    }

private:
    fs::path FPath;
    TPeImage FImage;
    TPeResources FModule;
    TPeResources FPending;
};

} // namespace

std::unique_ptr<IResourceUpdater> BeginResourceUpdate(const fs::path& exePath)
{
    auto bytes = ReadWritableFile(exePath);
    if (!bytes)
        return nullptr;
    try {
        TPeImage image(std::move(*bytes));
        TPeResources resources = image.ReadResources();
        return std::make_unique<TPeResourceUpdater>(exePath, std::move(image), std::move(resources));
    } catch (const EPeResourceError&) {
        return nullptr;
    }
}

std::optional<std::vector<std::uint8_t>> ReadFileVersionInfo(const fs::path& exePath)
{
    auto bytes = ReadFileBytes(exePath);
    if (!bytes)
        return std::nullopt;
    try {
        const TPeImage image(std::move(*bytes));
        const TPeResources resources = image.ReadResources();
        const TPeResource* block = FindPreferred(resources, TResId::FromId(RtVersion), TResId::FromId(1));
        if (!block)
            return std::nullopt;
        return block->Data;
    } catch (const EPeResourceError&) {
        return std::nullopt;
    }
}

std::optional<TVersionSlot> QueryVersionString(std::vector<std::uint8_t>& info, const std::string& path)
{
    return FindVersionValue(info, path);
}

std::optional<TVersionSlot> QueryVersionTranslation(std::vector<std::uint8_t>& info)
{
    return FindVersionValue(info, "\\VarFileInfo\\Translation");
}

} // namespace Tarnwick::Shared
