// File writing on Linux: the whole-file write (mkostemp beside the target, fsync, rename) and writes to a descriptor.
#include "shared/system/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/system/SystemError.h"

namespace Tarnwick::Shared {
namespace {

// The file being replaced passes its permissions on; without one the new
// file keeps those of its temporary file.
bool TakeOverPermissions(int fd, const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return fchmod(fd, info.st_mode & 07777) == 0;
}

// Renames `from` to `to`. With Keep, not over a file there already: `from`
// is removed then; a file system without the no-replace rename gets the
// plain rename.
bool GiveName(const std::string& from, const std::string& to, TExistingFile existing)
{
    if (existing == TExistingFile::Replace)
        return std::rename(from.c_str(), to.c_str()) == 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        unlink(from.c_str());
        return true;
    }
    return errno == EINVAL && std::rename(from.c_str(), to.c_str()) == 0;
}

// Writes every piece of content to fd and makes sure it reached the disk;
// false, with error saying why, when a write or the content fails.
bool WriteContent(int fd, const TFileContent& content, const std::string& temporary, std::string& error)
{
    try {
        for (std::span<const std::uint8_t> piece = content(); !piece.empty(); piece = content())
            if (!WriteToDescriptor(fd, piece)) {
                error = SystemErrorText("cannot write", temporary);
                return false;
            }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    if (fsync(fd) != 0) {
        error = SystemErrorText("cannot write", temporary);
        return false;
    }
    return true;
}

} // namespace

bool WriteFileWhole(const std::filesystem::path& path, const TFileContent& content, TExistingFile existing,
                    std::string& error)
{
    const std::string name = path.string();
    std::string temporary = name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = SystemErrorText("cannot create a file in", name.substr(0, name.rfind('/') + 1));
        return false;
    }
    bool written = WriteContent(fd, content, temporary, error);
    if (written && existing == TExistingFile::Replace && !TakeOverPermissions(fd, name)) {
        error = SystemErrorText("cannot take over the permissions of", name);
        written = false;
    }
    if (close(fd) != 0 && written) {
        error = SystemErrorText("cannot write", temporary);
        written = false;
    }
    if (written && !GiveName(temporary, name, existing)) {
        error = SystemErrorText("cannot rename the file to", name);
        written = false;
    }
    if (!written)
        unlink(temporary.c_str());
    return written;
}

bool WriteToDescriptor(int fd, std::span<const std::uint8_t> bytes)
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
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace Tarnwick::Shared
