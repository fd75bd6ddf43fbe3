// The files of an app read from its project folder, named as the payload
// names them: what an app runs on while its author works on it unpacked.
#pragma once

#include <filesystem>
#include <optional>

#include "shared/payload/AppFiles.h"

namespace Tarnwick::Shared {

class TFolderFiles final : public IAppFiles {
public:
    // Throws EReadError when `folder` is not a folder that can be read.
    explicit TFolderFiles(const std::filesystem::path& folder);

    const std::filesystem::path& Folder() const { return FFolder; }

    std::unique_ptr<TByteSource> OpenFile(std::string_view name) const override;
    void ExtractToStream(std::string_view name, TMemoryStream& target) const override;

    // The regular file a name leads to, or nothing. Names are looked up as
    // the payload looks up its entries: parts joined by "/", ASCII letters
    // without regard to case (a part of the same case is taken first). A
    // name with an empty, "." or ".." part, or one that leads (through a
    // symbolic link) outside the folder, names nothing.
    std::optional<std::filesystem::path> FileOf(std::string_view name) const;

private:
    std::filesystem::path FFolder; // the real path
};

} // namespace Tarnwick::Shared
