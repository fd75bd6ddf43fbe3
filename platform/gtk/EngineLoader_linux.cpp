// The engine loader on Linux: the embedded web-process extension, written per user.
#include "platform/EngineLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Resources.h"

TWK_DECLARE_RESOURCE(twk_web_extension)

namespace Tarnwick::Platform {
namespace {

// FNV-1a over the extension's bytes: equal bytes give an equal name.
std::string BuildIdentity()
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : TWK_RESOURCE_VIEW(twk_web_extension))
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string Failure(const std::string& what, const std::string& where)
{
    return what + " " + where + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Renames `from` to `to` unless a file is there already (a concurrent
// start wrote the same bytes then, as the folder name carries their hash);
// then `from` is removed. A file system without the no-replace rename gets
// the plain rename.
bool GiveName(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        unlink(from.c_str());
        return true;
    }
    return errno == EINVAL && std::rename(from.c_str(), to.c_str()) == 0;
}

// Writes `bytes` to a temporary file of its own beside `path`, makes sure
// they reached the disk, then gives the file its name. Instances starting at
// the same moment each write their own temporary file, and none ever sees a
// half-written file under the final name. A file already there stays.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Failure("cannot create a file in", path.substr(0, path.rfind('/') + 1));
        return false;
    }
    bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    if (!written)
        error = Failure("cannot write", temporary);
    if (close(fd) != 0 && written) {
        error = Failure("cannot write", temporary);
        written = false;
    }
    if (written && !GiveName(temporary, path)) {
        error = Failure("cannot rename the file to", path);
        written = false;
    }
    if (!written)
        unlink(temporary.c_str());
    return written;
}

} // namespace

std::string EngineDataFolderName()
{
    return "Linux64/";
}

std::string EngineLoaderFileName()
{
    static const std::string name = "webext-" + BuildIdentity() + "/libtwk-webext.so";
    return name;
}

bool WriteEngineLoader(const std::string& path, const Shared::TZipReader&, std::string& error)
{
    return WriteNewFile(path, TWK_RESOURCE_VIEW(twk_web_extension), error);
}

} // namespace Tarnwick::Platform
