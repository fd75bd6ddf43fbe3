// InstanceLaunch on Linux: spawn with the proof in the environment (GLib).
#include "shared/system/InstanceLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/exe/ExeUtils.h"
#include "shared/system/FileIo.h"
#include "shared/system/SysUtils.h"
#include "shared/system/SystemError.h"
#include "shared/text/TextHelpers.h"

namespace Tarnwick::Shared {
namespace {

constexpr const char* FallbackFolderName = "twk-runtime";
// 32 random bytes give a key of 64 hex characters.
constexpr std::size_t KeyBytes = 32;
constexpr mode_t OthersMayWrite = S_IWGRP | S_IWOTH;
constexpr mode_t OthersMayAccess = S_IRWXG | S_IRWXO;

// Opens `path` as a folder that is no link and belongs to this user; a
// folder others may write is refused.
int OpenOwnFolder(const std::string& path, std::string* error)
{
    // O_NOFOLLOW refuses a link as the last path part, and O_DIRECTORY refuses anything but a
    // folder.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = SystemErrorText("cannot open the folder", path);
        return -1;
    }
    struct stat info {};
    // fstat checks the very folder that was opened, so no other object can take its name between
    // the check and the use.
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & OthersMayWrite) != 0) {
        close(fd);
        if (error)
            *error = "the folder " + path + " is not this user's own or others may write to it";
        return -1;
    }
    return fd;
}

// The fallback runtime folder: made 0700 when missing; one of ours that
// others may read is closed to them.
int OpenFallbackRuntimeDir(std::string* error)
{
    const std::string parent = XdgBaseFolder("XDG_CACHE_HOME", ".cache");
    const std::string path = parent + "/" + FallbackFolderName;
    // The result is not checked; a missing parent makes the mkdir below fail and report it.
    g_mkdir_with_parents(parent.c_str(), 0700);
    // EEXIST is accepted because an existing folder is then vetted by OpenOwnFolder.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = SystemErrorText("cannot create the folder", path);
        return -1;
    }
    const int fd = OpenOwnFolder(path, error);
    // A folder that passed has no write access for others, and this also takes away their read and
    // search access.
    if (fd >= 0)
        fchmod(fd, 0700);
    return fd;
}

std::string HexOf(const unsigned char* bytes, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        Text::AppendHex(text, bytes[i], 2, Text::THexCase::Lower);
    return text;
}

std::string KeyFileName(const std::string& appId, const std::string& pid)
{
    return AppRuntimeStem(appId) + "-" + pid + ".key";
}

// Equal texts, compared in a time that does not depend on where they differ.
bool SameKey(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Every byte is compared, whatever the first difference is, so the loop's time depends only on
    // the length.
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The key file of this process, written once.
struct TOwnKey {
    std::string Proof;    // "<pid>:<key>"
    std::string FileName; // inside the runtime folder
};

TOwnKey& OwnKey()
{
    // One record per process, shared by NewWindowProof and RemoveNewWindowKey.
    static TOwnKey key;
    return key;
}

TOwnKey MakeOwnKey(const std::string& appId)
{
    unsigned char random[KeyBytes];
    // A short or failed read of random bytes yields an empty record, so no proof is handed out.
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return {};
    const std::string pid = std::to_string(getpid());
    const std::string key = HexOf(random, sizeof random);
    const std::string name = KeyFileName(appId, pid);
    const int dir = OpenUserRuntimeDir();
    if (dir < 0)
        return {};
    // A file of an ended process with the same number is stale: replace it.
    unlinkat(dir, name.c_str(), 0);
    // O_EXCL makes sure the file is created here and not taken over. If another file appears under
    // the name after the unlink, the open fails.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A failed close also counts, since it can report a write that did not complete.
    const bool written = fd >= 0 && WriteToDescriptor(fd, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}) && close(fd) == 0;
    if (!written) {
        if (fd >= 0)
            unlinkat(dir, name.c_str(), 0);
        close(dir);
        return {};
    }
    close(dir);
    return {pid + ":" + key, name};
}

// The key stored for `pid` in its 0600 file, or empty.
std::string StoredKey(const std::string& appId, const std::string& pid)
{
    const int dir = OpenUserRuntimeDir();
    if (dir < 0)
        return {};
    // O_NONBLOCK keeps a FIFO under this name from blocking the open; the fstat below then rejects
    // it as not regular.
    const int fd = openat(dir, KeyFileName(appId, pid).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    if (fd < 0)
        return {};
    struct stat info {};
    std::string key;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & OthersMayAccess) == 0) {
        // The buffer holds one byte more than a key, so a longer file reads as 65 characters and
        // fails the size check in SameKey.
        char buffer[2 * KeyBytes + 1];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            key.assign(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return key;
}

bool IsDecimal(const std::string& text)
{
    // At most nine digits, so std::stol below cannot overflow and the value fits a pid_t.
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

const char* const NewWindowKeyVariable = "TWK_NEW_WINDOW_KEY";

int OpenUserRuntimeDir(std::string* error)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is considered. Its refusal is silent (nullptr) because the fallback
    // folder is tried next.
    if (runtimeDir && *runtimeDir == '/') {
        const int fd = OpenOwnFolder(runtimeDir, nullptr);
        if (fd >= 0)
            return fd;
    }
    return OpenFallbackRuntimeDir(error);
}

int OpenPrivateFile(int dirFd, const std::string& name, int flags)
{
    // Mode 0600 applies only when `flags` include O_CREAT.
    const int fd = openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string AppRuntimeStem(const std::string& appId)
{
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, appId.c_str(), static_cast<gssize>(appId.size()));
    // The SHA-256 hex digest has 64 characters; the stem keeps the first 32 after "twk-".
    std::string stem = "twk-" + std::string(digest, 32);
    g_free(digest);
    return stem;
}

std::string NewWindowProof(const std::string& appId)
{
    TOwnKey& key = OwnKey();
    // A failed attempt leaves the proof empty, so the next call tries again.
    if (key.Proof.empty())
        key = MakeOwnKey(appId);
    return key.Proof;
}

bool LaunchNewWindow(const std::string& appId, const std::string& uri)
{
    std::string program = TExeUtils::GetOwnExePath().string();
    std::string id = appId;
    std::string url = uri;
    // g_spawn_async takes non-const char pointers, hence the writable copies.
    char* argv[] = {program.data(), id.data(), url.data(), nullptr};
    gchar** environment = g_get_environ();
    const std::string proof = NewWindowProof(appId);
    // Without a proof, any inherited variable is removed so that the child cannot pass on a stale
    // one.
    environment = proof.empty() ? g_environ_unsetenv(environment, NewWindowKeyVariable)
                                : g_environ_setenv(environment, NewWindowKeyVariable, proof.c_str(), TRUE);
    const bool started =
        g_spawn_async(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    g_strfreev(environment);
    return started;
}

bool TakeNewWindowProof(const std::string& appId)
{
    const char* value = std::getenv(NewWindowKeyVariable);
    // The value is copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::string proof = value ? value : "";
    unsetenv(NewWindowKeyVariable);
    const std::size_t colon = proof.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string pid = proof.substr(0, colon);
    const std::string key = proof.substr(colon + 1);
    if (!IsDecimal(pid) || key.size() != 2 * KeyBytes)
        return false;
    // The instance that wrote the key must still run: a file left by one
    // that crashed proves nothing.
    if (kill(static_cast<pid_t>(std::stol(pid)), 0) != 0)
        return false;
    // A missing or unreadable key file gives an empty key, which fails the size check.
    return SameKey(StoredKey(appId, pid), key);
}

void RemoveNewWindowKey()
{
    TOwnKey& key = OwnKey();
    if (key.FileName.empty())
        return;
    const int dir = OpenUserRuntimeDir();
    if (dir >= 0) {
        unlinkat(dir, key.FileName.c_str(), 0);
        close(dir);
    }
    // Clearing the record lets a later NewWindowProof make a new key.
    key = {};
}

} // namespace Tarnwick::Shared
