// The files of an app as start-up, the web view and the bridge read them:
// the payload archive of a packed app, or the project folder of an app that
// runs unpacked while its author works on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/payload/ByteSource.h"
#include "shared/payload/MemoryStream.h"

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

// A file of the app as the web view serves it: found, not yet read.
struct TAppResource {
    std::shared_ptr<TByteSource> Content;
    std::string MimeType;
};

// Finds what a file:/// request of a page asks for: the app file (payload
// entry) under the content folder, then a file beside the executable, then the literal
// path. Query and fragment are cut off; the name is looked up with "%20"
// decoded first and then fully percent-decoded. None when nothing is there
// (the engine then shows its error page). Throws EReadError for a file that
// is there but cannot be served (larger than an app file may be).
std::optional<TAppResource> FindAppResource(const std::string& uri, const std::string& appDirName,
                                            const IAppFiles* files, const std::string& appDirPath);

// The lookup order of app files: the payload entry EntryName (skipped when
// empty), then the file at BesidePath (beside the executable), then the file
// at LiteralPath. An entry or file that cannot be read is passed over like a
// missing one; nullptr when none is there. Throws EReadError for a file
// larger than an app file may be.
std::shared_ptr<TByteSource> FindAppFile(const IAppFiles* files, const std::string& entryName,
                                         const std::string& besidePath, const std::string& literalPath);

// The media type the web view sends for a request path.
std::string AppResourceMimeType(const std::string& path);

// The Content-Type header value for a media type: text types get
// "; charset=utf-8", binary ones (images, fonts, WebAssembly) go bare.
std::string ResponseContentType(const std::string& mediaType);

} // namespace Tarnwick::Shared
