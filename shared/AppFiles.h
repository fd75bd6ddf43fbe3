// The files of an app as start-up, the browser view and the bridge read them:
// the payload archive of a packed app, or the project folder of an app that
// runs unpacked while its author works on it.
#pragma once

#include <memory>
#include <string_view>

#include "shared/ByteSource.h"
#include "shared/MemoryStream.h"

namespace Tarnwick::Shared {

class IAppFiles {
public:
    virtual ~IAppFiles() = default;

    // The file of that name ("twk.ini", "www/index.html": "/" between the
    // parts, as payload entries are named) as a source of its bytes; nullptr
    // when there is none. Throws an exception saying what failed for a file
    // that is there but cannot be read.
    virtual std::unique_ptr<TByteSource> OpenFile(std::string_view name) const = 0;

    // Writes the file's bytes into `target` at its position. A missing or
    // unreadable file writes nothing and raises nothing.
    virtual void ExtractToStream(std::string_view name, TMemoryStream& target) const = 0;
};

} // namespace Tarnwick::Shared
