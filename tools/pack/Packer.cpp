/*
 * Builds a packaged app from a project folder and reads the payload back out of one. PlanEntries
 * reads and checks twk.ini, then lists every entry the payload will hold, with its size. All
 * checks, archive limits included, run before anything is written. BuildApp then writes the
 * planned entries to a temporary zip, copies the plain runtime, rewrites its resources, appends
 * the zip and optionally signs the result, renaming it to Output only at the end. TAppPayload maps
 * an existing app's payload and serves ListApp, ReadAppEntry and WriteAppEntry.
 */
#include "tools/pack/Packer.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "shared/exe/ExeImage.h"
#include "shared/exe/ExeUtils.h"
#include "shared/payload/ArchiveKey.h"
#include "shared/payload/FileView.h"
#include "shared/payload/ZipReader.h"
#include "shared/payload/ZipWriter.h"
#include "shared/settings/AppRules.h"
#include "shared/settings/AppSettings.h"
#include "shared/settings/IniFile.h"
#include "shared/system/FileIo.h"
#include "tools/pack/Progress.h"

namespace Tarnwick::Pack {
namespace fs = std::filesystem;
using namespace Tarnwick::Shared;

namespace {

// Fixed names at the archive root. PlanEntries puts them in the order config, page script, loader,
// installer, followed by the content folder, and ListApp reports that same order.
constexpr const char* ConfigEntry = "twk.ini";
constexpr const char* PageScriptEntry = "twk-webviewjs";
constexpr const char* LoaderEntry = "WebView2LoaderWin64.dll";
constexpr const char* InstallerEntry = "WebView2Installer.exe";

#ifdef _WIN32
constexpr const char* RuntimeFileName = "twk-runtime.exe";
#else
constexpr const char* RuntimeFileName = "twk-runtime";
#endif

// One entry of the payload to be: a folder, or a file read from disk.
struct TPlannedEntry {
    std::string Name;
    fs::path Source; // empty for folders and for the empty page script
    bool Folder = false;
    // Taken from disk while planning. WriteEntry reads exactly this many bytes and fails when
    // fewer are there.
    std::uint64_t Size = 0;
};

// The generic form puts "/" between parts on every platform, and the UTF-8 form keeps names
// independent of the locale. The char8_t string is copied into a plain std::string.
std::string EntryName(const fs::path& relative)
{
    const auto text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

// `what` only words the error message; a file that cannot be read throws instead of returning
// nothing.
std::vector<std::uint8_t> ReadWholeFile(const fs::path& path, const char* what)
{
    auto bytes = ReadFileBytes(path);
    if (!bytes)
        throw EPackError(std::string("cannot read ") + what + " " + path.string());
    return std::move(*bytes);
}

// The longest file name the per-user folder named by the ID can have.
constexpr std::size_t MaxFolderNameBytes = 255;

// Refuses a configuration that start-up could not go on with, as the runtime
// judges it, and what only shows when the app runs: an ID too long to name a
// folder. Returns the value of DirName, a plain relative path then.
std::string CheckConfiguration(const TMemIniFile& ini)
{
    const TAppSettings settings = TAppSettings::Read(ini);
    const std::string& id = settings.ID;
    const std::string& dirName = settings.DirName;
    // Each check yields a message only when something is wrong; the message gets the "twk.ini: "
    // prefix and is thrown.
    if (auto problem = RequiredKeysProblem(id, settings.Name, dirName))
        throw EPackError("twk.ini: " + *problem);
    // An absolute path has a root path and is refused, and so does, on Windows, a drive-relative
    // one such as "C:web".
    if (fs::u8path(dirName).has_root_path()) // a drive such as "C:" on Windows
        throw EPackError("twk.ini: key DirName in section [App] ('" + dirName +
                         "') names a drive; it names a folder inside the project folder");
    // size() counts bytes, not characters: a 255-byte ID passes and a 256-byte one is refused.
    if (id.size() > MaxFolderNameBytes)
        throw EPackError("twk.ini: key ID in section [App] is " + std::to_string(id.size()) +
                         " bytes long; it names the app's per-user folder, whose name can hold at most " +
                         std::to_string(MaxFolderNameBytes) + " bytes");
    if (auto problem = WebviewArgumentsProblem(settings.WebviewArguments))
        throw EPackError("twk.ini: " + *problem);
    return dirName;
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, so both paths must already be canonical. For folder /p/app,
    // /p/app/web/x is inside because the mismatch reaches the folder's end. /p/application is not
    // inside, because "application" differs from "app".
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// The project folder's real path; every file packed must lie below it.
class TProjectFolder {
public:
    // FFolder keeps the path as given, for walking parts and for messages, while FReal is the
    // canonical form used for comparisons. The constructor throws when the folder cannot be
    // resolved.
    explicit TProjectFolder(const fs::path& folder) : FFolder(folder), FReal(RealPath(folder)) {}

    // The real path of `path`, a file or folder of the project. A symbolic
    // link on the way must lead to something inside the project folder.
    fs::path Resolve(const fs::path& path) const
    {
        // canonical follows every link on the way, so a single comparison catches a link anywhere
        // in the path that leaves the project.
        const fs::path real = RealPath(path);
        if (!IsInside(real, FReal))
            throw EPackError("symbolic link " + LinkOnTheWay(path).string() + " leads outside the project folder (to " +
                             real.string() + "); copy what it names into the project instead");
        return real;
    }

private:
    static fs::path RealPath(const fs::path& path)
    {
        std::error_code error;
        // Fails for a missing path or a broken link; the failure becomes an EPackError.
        fs::path real = fs::canonical(path, error);
        if (error)
            throw EPackError("cannot read " + path.string() + ": " + error.message());
        return real;
    }

    // The last symbolic link among the parts of `path` below the project folder.
    fs::path LinkOnTheWay(const fs::path& path) const
    {
        // Builds the path back up from the project folder one part at a time, and the last link
        // seen wins. When no part is a link, the path itself is reported.
        fs::path link = path;
        fs::path partial = FFolder;
        for (const fs::path& part : path.lexically_relative(FFolder)) {
            partial /= part;
            std::error_code ignored;
            if (fs::is_symlink(partial, ignored))
                link = partial;
        }
        return link;
    }

    fs::path FFolder;
    fs::path FReal;
};

std::uint64_t RegularFileSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        throw EPackError("cannot read " + path.string() + ": " + error.message());
    return size;
}

// A file of the project, read from its real path.
TPlannedEntry PlannedFile(const TProjectFolder& project, const fs::path& path, const std::string& name)
{
    // Resolving comes first, so a link leading outside is refused before the type check. The type
    // is then judged on the target, not on the link.
    const fs::path real = project.Resolve(path);
    if (!fs::is_regular_file(real))
        throw EPackError("cannot pack " + path.string() + ": not a regular file");
    return {name, real, false, RegularFileSize(real)};
}

// Walks depth-first, adding each folder's entry before its children. FAncestors holds the real
// paths of the folders on the current chain from the root. A link back to one of them throws
// instead of recursing forever, while a link to a folder already finished elsewhere is allowed and
// packed again.
class TContentWalker {
public:
    TContentWalker(const TProjectFolder& project, std::vector<TPlannedEntry>& entries)
        : FProject(project), FEntries(entries)
    {
    }

    // Adds the folder and everything below it, names in byte order so that
    // the payload does not depend on the order the file system lists them.
    // A symbolic link is packed as what it names, which must lie inside the
    // project folder.
    void AddFolder(const fs::path& folder, const std::string& entryName)
    {
        const fs::path real = FProject.Resolve(folder);
        // insert reports false when this real folder is already on the chain being walked.
        if (!FAncestors.insert(real).second)
            throw EPackError("folder link loop at " + folder.string());
        // A folder entry's name ends in "/", has no source and has size 0.
        FEntries.push_back({entryName + "/", {}, true, 0});

        std::error_code error;
        std::vector<fs::directory_entry> children;
        // Increments with an error code so that a listing failure stops the loop instead of
        // throwing filesystem_error; it is then reported with the folder's path.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            children.push_back(*it);
        if (error)
            throw EPackError("cannot list folder " + folder.string() + ": " + error.message());
        // Orders by the bytes of the UTF-8 names, so "B" (0x42) comes before "a" (0x61) whatever
        // the file system returns.
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return EntryName(a.path().filename()) < EntryName(b.path().filename());
        });
        for (const auto& child : children)
            AddChild(child, entryName + "/" + EntryName(child.path().filename()));
        // Leaving the chain lets the same folder, reached again through another branch, be walked
        // without being taken for a loop.
        FAncestors.erase(real);
    }

private:
    // The directory_entry checks follow links, so a link to a folder recurses, and AddFolder
    // resolves and confines it. Fifos, sockets, broken links and failed status queries all end in
    // the throw.
    void AddChild(const fs::directory_entry& child, const std::string& name)
    {
        std::error_code error;
        if (child.is_directory(error))
            AddFolder(child.path(), name);
        else if (child.is_regular_file(error))
            FEntries.push_back(PlannedFile(FProject, child.path(), name));
        else
            throw EPackError("cannot pack " + child.path().string() + ": not a regular file or folder");
    }

    const TProjectFolder& FProject;
    std::vector<TPlannedEntry>& FEntries;
    std::set<fs::path> FAncestors;
};

// An empty path means the option was not given. These files lie outside the project and are not
// confined to it. `name` serves both as the entry name and as the word in the error message.
void AddOptionalFile(std::vector<TPlannedEntry>& entries, const fs::path& path, const char* name)
{
    if (path.empty())
        return;
    if (!fs::is_regular_file(path))
        throw EPackError(std::string("cannot read ") + name + " source " + path.string());
    entries.push_back({name, path, false, RegularFileSize(path)});
}

// Every entry must fit the archive format; checked before anything is written.
void CheckArchiveLimits(const std::vector<TPlannedEntry>& entries)
{
    // PlanZipArchive is used only for the EZipError it may throw; its message gains "; nothing was
    // written".
    std::vector<TPlannedZipEntry> planned;
    planned.reserve(entries.size());
    for (const TPlannedEntry& entry : entries)
        planned.push_back({entry.Name, entry.Size});
    try {
        PlanZipArchive(planned);
    } catch (const EZipError& error) {
        throw EPackError(std::string(error.what()) + "; nothing was written");
    }
}

std::vector<TPlannedEntry> PlanEntries(const TBuildOptions& options)
{
    const TProjectFolder project(options.ProjectDir);
    const fs::path iniPath = options.ProjectDir / ConfigEntry;
    if (!fs::is_regular_file(iniPath))
        throw EPackError("no twk.ini in project folder " + options.ProjectDir.string());
    // Planned through the project folder, so a twk.ini link leading outside is refused and the
    // real file is read.
    const TPlannedEntry config = PlannedFile(project, iniPath, ConfigEntry);
    const std::vector<std::uint8_t> iniBytes = ReadWholeFile(config.Source, "configuration");
    // The raw bytes are checked as text before the ini parser sees them.
    if (auto problem = ConfigTextProblem(iniBytes.data(), iniBytes.size()))
        throw EPackError(*problem);
    TMemIniFile ini;
    ini.LoadFromBytes(iniBytes.data(), iniBytes.size());
    // Content entries are named with DirName exactly as the runtime looks them up.
    const std::string dirName = CheckConfiguration(ini);
    // u8path makes the UTF-8 DirName from twk.ini name the right folder on Windows too.
    const fs::path contentDir = options.ProjectDir / fs::u8path(dirName);
    if (!fs::is_directory(contentDir))
        throw EPackError("content folder '" + dirName + "' named by DirName is missing in " +
                         options.ProjectDir.string());

    std::vector<TPlannedEntry> entries{config};
    const fs::path pageScript = options.ProjectDir / PageScriptEntry;
    // Without the file, an empty entry is still planned, so every payload holds this name.
    // WriteEntry writes it with no data, since Source is empty.
    if (fs::exists(pageScript))
        entries.push_back(PlannedFile(project, pageScript, PageScriptEntry));
    else
        entries.push_back({PageScriptEntry, {}, false, 0});
    AddOptionalFile(entries, options.Loader, LoaderEntry);
    AddOptionalFile(entries, options.Installer, InstallerEntry);
    // Entries are named from DirName, not from the real folder: DirName "web" gives "web/",
    // "web/index.html" and so on.
    TContentWalker(project, entries).AddFolder(contentDir, dirName);
    // Runs after the whole plan is known and before any output exists, so a project too big for
    // the format leaves nothing behind.
    CheckArchiveLimits(entries);
    return entries;
}

// The time stamp of every entry: SOURCE_DATE_EPOCH when set, so that a build
// system can choose it, otherwise the earliest DOS time.
void PayloadTimeStamp(std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    // strtoll yields 0 for text it cannot parse, the same as an unset variable.
    std::int64_t seconds = 0;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        seconds = std::strtoll(epoch, nullptr, 10);
    UnixTimeToDos(seconds, dosTime, dosDate);
}

// A folder gets only its name. For a file, the reader callback hands over at most `capacity` bytes
// until Size is used up; a 5 MiB file read with 1 MiB capacity gives five full reads, then 0. A
// short fread means the file shrank after planning. The second callback moves the progress bar by
// the bytes written.
void WriteEntry(TZipWriter& writer, const TPlannedEntry& entry, TProgressBar& progress)
{
    if (entry.Folder) {
        writer.AddFolder(entry.Name);
        return;
    }
    TFilePtr file;
    if (!entry.Source.empty()) {
        file.reset(OpenFile(entry.Source, "rb"));
        if (!file)
            throw EPackError("cannot read " + entry.Source.string());
    }
    std::uint64_t remaining = entry.Size;
    writer.AddFile(
        entry.Name, entry.Size,
        [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
            if (!file || remaining == 0)
                return 0;
            // The minimum is taken in 64 bits, and since it never exceeds `capacity`, the cast to
            // size_t cannot truncate.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, remaining));
            const std::size_t got = std::fread(buffer, 1, wanted, file.get());
            if (got != wanted)
                throw EPackError("cannot read " + entry.Source.string() + " (it changed while being packed?)");
            remaining -= got;
            return got;
        },
        [&](std::size_t count) { progress.Advance(count); });
}

void WritePayload(const std::vector<TPlannedEntry>& entries, const fs::path& zipPath)
{
    TFilePtr file(OpenFile(zipPath, "wb"));
    if (!file)
        throw EPackError("cannot create " + zipPath.string());
    // Only file sizes count, since folders are 0. The bar shows only when this total reaches
    // TProgressBar::MinimumTotal.
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry.Size;
    TProgressBar progress;
    progress.Start("packing", total);
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    PayloadTimeStamp(dosTime, dosDate);
    TFileZipSink sink(file.get(), zipPath.string());
    // Every entry gets the same time stamp. Together with the sorted walk, this keeps entry order
    // and times independent of when and where the build ran.
    TZipWriter writer(sink, GetArchiveKey(), dosTime, dosDate);
    for (const auto& entry : entries)
        WriteEntry(writer, entry, progress);
    writer.Finish();
    // Checks that buffered bytes reached the file, because the payload is read back from disk when
    // it is appended.
    if (std::fflush(file.get()) != 0)
        throw EPackError("cannot write " + zipPath.string());
    progress.Finish();
}

// A build tree keeps the runtime beside twk-pack; an installation puts
// twk-pack in PREFIX/bin and its runtimes in PREFIX/lib/twk-pack.
fs::path DefaultRuntime()
{
    // For /usr/bin/twk-pack, the candidates are /usr/bin/twk-runtime and then
    // /usr/lib/twk-pack/twk-runtime. The error-code overload keeps a failing check from throwing.
    const fs::path tools = TExeUtils::GetOwnExePath().parent_path();
    const fs::path candidates[] = {tools / RuntimeFileName, tools.parent_path() / "lib" / "twk-pack" / RuntimeFileName};
    std::error_code error;
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, error))
            return candidate;
    throw EPackError("no runtime found beside twk-pack (" + candidates[0].string() + ", " + candidates[1].string() +
                     "); give one with --runtime");
}

fs::path ResolveRuntime(const TBuildOptions& options)
{
    return PlainRuntime(options.Runtime);
}

// Removes a file on scope exit unless released.
class TTemporaryFile {
public:
    // The destructor removes the file on every exit, success included. The file BuildApp renamed
    // to Output is gone by then, so only leftovers are removed, and a failed removal is ignored.
    explicit TTemporaryFile(fs::path path) : FPath(std::move(path)) {}
    ~TTemporaryFile()
    {
        std::error_code ignored;
        if (!FPath.empty())
            fs::remove(FPath, ignored);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// Appends to the full file name: "out/app.exe" with ".payload.tmp" gives
// "out/app.exe.payload.tmp". The temporary stays in Output's folder, so the final rename happens
// within that folder.
fs::path SiblingPath(const fs::path& output, const char* suffix)
{
    fs::path sibling = output;
    sibling += suffix;
    return sibling;
}

// The app's payload archive, read in place from a view of the file so that
// big payloads are neither copied nor read beyond what is used.
class TAppPayload {
public:
    // Refuses a file without a payload. The key is set before Open reads the archive, and FView,
    // held as a member, keeps the mapping alive as long as this object. Image, exe and zip errors
    // become EPackError, and all but the exe error name the app.
    explicit TAppPayload(const fs::path& app) : FApp(app)
    {
        try {
            TExeUtils exe(app);
            if (!exe.ExeHasAttachedStub())
                throw EPackError(app.string() + " carries no payload");
            FView = exe.MapPayload();
            FArchive.SetPassword(GetArchiveKey());
            FArchive.Open(FView->Data(), FView->Size(), FView);
        } catch (const EExeImageError& error) {
            throw EPackError(app.string() + ": " + error.what());
        } catch (const EExeError& error) {
            throw EPackError(error.what());
        } catch (const EZipError& error) {
            throw EPackError(app.string() + ": damaged payload: " + error.what());
        }
    }

    const TZipReader& Archive() const { return FArchive; }

    std::unique_ptr<TByteSource> OpenEntry(const std::string& entry) const
    {
        // A negative index means the name is absent.
        const int index = FArchive.FindFile(entry);
        if (index < 0)
            throw EPackError("no entry '" + entry + "' in the payload of " + FApp.string());
        try {
            return FArchive.OpenEntry(static_cast<std::size_t>(index));
        } catch (const EZipError& error) {
            throw EPackError(FApp.string() + ": " + error.what());
        }
    }

    // Reads from an entry source, naming the app in what fails.
    std::size_t Read(TByteSource& source, std::uint8_t* target, std::size_t size) const
    {
        try {
            return source.Read(target, size);
        } catch (const EZipError& error) {
            throw EPackError(FApp.string() + ": " + error.what());
        }
    }

private:
    fs::path FApp;
    std::shared_ptr<const TFileView> FView;
    TZipReader FArchive;
};

// The resource rewrites come before the payload, whose place is behind the
// image they change. Each rewrite reads and writes the whole executable.
void RewriteResources(const TWindowsResources& resources, const fs::path& exe, TProgressBar& progress)
{
    // Without resources the bar is left untouched.
    if (!resources.Any())
        return;
    // The callback is a plain function with a void* context, so its state travels in this struct.
    // The bar starts lazily on the first call. Each step rewrites the whole file, so a 10 MiB
    // runtime with 3 steps gives a 30 MiB total and a position of 10 MiB after the first step.
    struct TState {
        TProgressBar& Bar;
        std::uint64_t StepBytes;
        bool Started = false;
    } state{progress, static_cast<std::uint64_t>(fs::file_size(exe))};
    ApplyWindowsResources(resources, exe, [](void* context, std::size_t done, std::size_t total) {
        auto& s = *static_cast<TState*>(context);
        if (!s.Started)
            s.Bar.Start("rewriting resources", s.StepBytes * total);
        s.Started = true;
        s.Bar.SetPosition(s.StepBytes * done);
    }, &state);
    progress.Finish();
}

} // namespace

// Given an empty path, the runtime found beside the tool is used. A file that already carries a
// payload is refused, so packing never starts from a packed app.
fs::path PlainRuntime(const fs::path& given)
{
    fs::path runtime = given.empty() ? DefaultRuntime() : given;
    if (!fs::is_regular_file(runtime))
        throw EPackError("runtime " + runtime.string() + " not found");
    bool carriesPayload = false;
    try {
        carriesPayload = TExeUtils(runtime).ExeHasAttachedStub();
    } catch (const EExeImageError& error) {
        throw EPackError("runtime " + runtime.string() + " is not a usable executable: " + error.what());
    }
    if (carriesPayload)
        throw EPackError("runtime " + runtime.string() + " already carries a payload; use a plain runtime");
    return runtime;
}

// Runs the same planning BuildApp does, archive limits included, without a loader, installer,
// runtime or output, and discards the plan.
void CheckProject(const fs::path& projectDir)
{
    TBuildOptions options;
    options.ProjectDir = projectDir;
    PlanEntries(options);
}

// The runtime, resources, signing and project are all checked before any file is created. Work
// then happens in three temporaries beside Output. The copied runtime loses its signature before
// anything changes it, and a new signature, if requested, is made last over the finished file.
void BuildApp(const TBuildOptions& options)
{
    if (options.Output.empty())
        throw EPackError("no output path given");
    const fs::path runtime = ResolveRuntime(options);
    CheckWindowsResources(options.Windows, runtime);
    CheckSigning(options.Signing, runtime);
    const std::vector<TPlannedEntry> entries = PlanEntries(options);

    const TTemporaryFile zip(SiblingPath(options.Output, ".payload.tmp"));
    const TTemporaryFile app(SiblingPath(options.Output, ".app.tmp"));
    const TTemporaryFile signedApp(SiblingPath(options.Output, ".signed.tmp"));
    try {
        WritePayload(entries, zip.Path());
        fs::copy_file(runtime, app.Path(), fs::copy_options::overwrite_existing);
        DropSignature(app.Path());
        TProgressBar progress;
        RewriteResources(options.Windows, app.Path(), progress);
        TExeUtils exe(app.Path());
        exe.OnProgressMax = [&](TExeUtils&, std::int64_t max) {
            progress.Start("attaching", static_cast<std::uint64_t>(max));
        };
        exe.OnProgressPos = [&](TExeUtils&, std::int64_t pos) {
            progress.SetPosition(static_cast<std::uint64_t>(pos));
        };
        // Appends the zip to the copy in place and reports progress through the two handlers
        // above.
        exe.AppendZipToExe(zip.Path(), app.Path());
        progress.Finish();
        // The signature covers everything before it, the payload included.
        if (options.Signing.Any())
            SignApp(options.Signing, app.Path(), signedApp.Path());
        // Output appears only with this rename. Any earlier failure leaves only temporaries, which
        // their destructors remove.
        fs::rename(options.Signing.Any() ? signedApp.Path() : app.Path(), options.Output);
    } catch (const fs::filesystem_error& error) {
        throw EPackError(std::string("cannot write the app: ") + error.what());
    } catch (const EExeError& error) {
        throw EPackError(error.what());
    } catch (const EZipError& error) {
        throw EPackError(error.what());
    }
}

// Names come in archive order, which is the order PlanEntries planned.
std::vector<std::string> ListApp(const fs::path& app)
{
    const TAppPayload payload(app);
    const TZipReader& archive = payload.Archive();
    std::vector<std::string> names;
    names.reserve(archive.Count());
    for (std::size_t i = 0; i < archive.Count(); ++i)
        names.push_back(archive.Entry(i).Name);
    return names;
}

// Collects every chunk in memory, unlike WriteAppEntry, which hands chunks on as they come.
std::vector<std::uint8_t> ReadAppEntry(const fs::path& app, const std::string& entry)
{
    std::vector<std::uint8_t> bytes;
    WriteAppEntry(app, entry,
                  [&](const std::uint8_t* data, std::size_t count) { bytes.insert(bytes.end(), data, data + count); });
    return bytes;
}

void WriteAppEntry(const fs::path& app, const std::string& entry,
                   const std::function<void(const std::uint8_t*, std::size_t)>& write)
{
    const TAppPayload payload(app);
    const auto source = payload.OpenEntry(entry);
    // A single 1 MiB buffer is reused for each chunk, so memory stays the same whatever the
    // entry's size.
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    while (const std::size_t got = payload.Read(*source, buffer.data(), buffer.size()))
        write(buffer.data(), got);
}

} // namespace Tarnwick::Pack
