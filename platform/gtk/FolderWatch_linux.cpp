// Watching a folder with inotify, its events read from the GLib main loop.
#include "platform/FolderWatch.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "shared/system/SystemError.h"

namespace Tarnwick::Platform {
namespace {

namespace fs = std::filesystem;

// How long the folder must be quiet before the changes are reported: an
// editor's save (write a copy, rename it over the file) ends well within it.
constexpr guint QuietMilliseconds = 80;

// IN_ONLYDIR makes inotify_add_watch fail on anything but a folder, so AddWatch returns false for
// a file name.
constexpr std::uint32_t WatchedEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;

// An empty name comes with events on a watched folder itself; names starting with a dot or ending
// in '~' are neither watched nor reported.
bool IsIgnoredName(std::string_view name)
{
    return name.empty() || name.front() == '.' || name.back() == '~';
}

// The root's relative path is empty, so "" and "a" give "a", while "a" and "b" give "a/b".
std::string JoinRelative(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

class TFolderWatch final : public IFolderWatch {
public:
    // Only the root watch must succeed; a tree that cannot be watched is skipped silently.
    TFolderWatch(const std::string& folder, const std::vector<std::string>& trees, TFolderChangeEvent onChange)
        : FRoot(folder), FTrees(trees.begin(), trees.end()), FOnChange(std::move(onChange))
    {
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd < 0)
            throw std::runtime_error(Shared::SystemErrorText("cannot watch", folder));
        if (!AddWatch(""))
            throw std::runtime_error(Shared::SystemErrorText("cannot watch", folder));
        for (const std::string& tree : FTrees)
            AddTree(tree);
        // Added after every watch, with this as the callback data: the destructor must remove the
        // source before the object goes.
        FSource = g_unix_fd_add(FFd, G_IO_IN, &TFolderWatch::Readable, this);
    }

    ~TFolderWatch() override
    {
        // The pending timeout is removed first so that Quiet never runs on a destroyed watch.
        if (FTimer != 0)
            g_source_remove(FTimer);
        if (FSource != 0)
            g_source_remove(FSource);
        close(FFd);
    }

    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

private:
    bool AddWatch(const std::string& relative)
    {
        const fs::path path = relative.empty() ? FRoot : FRoot / fs::u8path(relative);
        const int wd = inotify_add_watch(FFd, path.c_str(), WatchedEvents);
        if (wd < 0)
            return false;
        // Adding a watch to a folder already watched gives back the same descriptor, so the entry
        // is overwritten rather than duplicated.
        FFolders[wd] = relative;
        return true;
    }

    // The folder and every folder below it (links to folders not followed:
    // they may lead back up the tree).
    void AddTree(const std::string& relative)
    {
        if (!AddWatch(relative))
            return; // not there (yet): its creation in the watched parent adds it
        std::error_code error;
        const fs::path path = FRoot / fs::u8path(relative);
        // The error_code overloads end the walk at the first error, such as a folder removed
        // mid-walk, instead of throwing.
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory(error) && !it->is_symlink(error) && !IsIgnoredName(name))
                AddTree(JoinRelative(relative, name));
        }
    }

    bool IsInTree(const std::string& relative) const
    {
        for (const std::string& tree : FTrees)
            if (relative == tree || relative.rfind(tree + "/", 0) == 0)
                return true;
        return false;
    }

    void Handle(const inotify_event& event)
    {
        const auto folder = FFolders.find(event.wd);
        if (folder == FFolders.end())
            return;
        if (event.mask & IN_IGNORED) {
            // IN_IGNORED follows a watch's removal; erasing it keeps a reused descriptor from
            // being mapped to the old path.
            FFolders.erase(folder); // the folder went away
            return;
        }
        const std::string_view name(event.len ? event.name : "");
        if (IsIgnoredName(name))
            return;
        const std::string relative = JoinRelative(folder->second, name);
        // A folder created or moved in gets watches only inside the trees; elsewhere only its own
        // name is reported.
        if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && IsInTree(relative))
            AddTree(relative);
        FChanged.insert(relative);
        // Each event restarts the timer, so a burst is reported once, QuietMilliseconds after its
        // last event, and the set merges repeated paths.
        if (FTimer != 0)
            g_source_remove(FTimer);
        FTimer = g_timeout_add(QuietMilliseconds, &TFolderWatch::Quiet, this);
    }

    static gboolean Readable(gint fd, GIOCondition, gpointer data)
    {
        auto* self = static_cast<TFolderWatch*>(data);
        alignas(inotify_event) char buffer[16 * 1024];
        ssize_t got = 0;
        // The descriptor is non-blocking: reading stops when nothing is queued, so each wake-up
        // drains every pending event.
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                self->Handle(*event);
                // Each record is the fixed header followed by len bytes of padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean Quiet(gpointer data)
    {
        auto* self = static_cast<TFolderWatch*>(data);
        self->FTimer = 0;
        // Copied and cleared before the callback, so changes arriving during it begin the next
        // batch.
        const std::vector<std::string> changed(self->FChanged.begin(), self->FChanged.end());
        self->FChanged.clear();
        // A local copy keeps the callback alive if it destroys the watch and with it FOnChange.
        const TFolderChangeEvent onChange = self->FOnChange;
        onChange(changed); // may free the watch: nothing of it is used after this
        // A one-shot timeout; FTimer was zeroed so the destructor does not remove an ended source.
        return G_SOURCE_REMOVE;
    }

    fs::path FRoot;
    std::set<std::string> FTrees;
    TFolderChangeEvent FOnChange;
    int FFd = -1;
    guint FSource = 0;
    guint FTimer = 0;
    std::unordered_map<int, std::string> FFolders; // watch descriptor -> relative path
    std::set<std::string> FChanged;
};

} // namespace

std::unique_ptr<IFolderWatch> WatchFolder(const std::string& folder, const std::vector<std::string>& trees,
                                          TFolderChangeEvent onChange)
{
    return std::make_unique<TFolderWatch>(folder, trees, std::move(onChange));
}

} // namespace Tarnwick::Platform
