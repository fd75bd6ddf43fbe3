#include "tools/pack/Packer.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "shared/ArchiveKey.h"
#include "shared/ExeImage.h"
#include "shared/ExeUtils.h"
#include "shared/FileIo.h"
#include "shared/IniFile.h"
#include "shared/ZipReader.h"
#include "shared/ZipWriter.h"
#include "tools/pack/Progress.h"

namespace Tarnwick::Pack {
namespace fs = std::filesystem;
using namespace Tarnwick::Shared;

namespace {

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
    std::uint64_t Size = 0;
};

std::string EntryName(const fs::path& relative)
{
    const auto text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path, const char* what)
{
    auto bytes = ReadFileBytes(path);
    if (!bytes)
        throw EPackError(std::string("cannot read ") + what + " " + path.string());
    return std::move(*bytes);
}

// The content folder's name must stay inside the project folder.
void CheckDirName(const std::string& dirName)
{
    const fs::path path(dirName);
    const bool escapes = std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
    if (path.has_root_path() || escapes || dirName.find('\\') != std::string::npos)
        throw EPackError("twk.ini: DirName '" + dirName + "' must name a folder inside the project folder");
}

std::string RequiredKey(const TMemIniFile& ini, const char* key)
{
    std::string value = ini.ReadString("App", key, "");
    if (value.empty())
        throw EPackError(std::string("twk.ini: key ") + key + " in section [App] is missing or empty");
    return value;
}

std::uint64_t RegularFileSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        throw EPackError("cannot read " + path.string() + ": " + error.message());
    return size;
}

class TContentWalker {
public:
    explicit TContentWalker(std::vector<TPlannedEntry>& entries) : FEntries(entries) {}

    // Adds the folder and everything below it, names in byte order so that
    // the payload does not depend on the order the file system lists them.
    void AddFolder(const fs::path& folder, const std::string& entryName)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        if (error)
            throw EPackError("cannot read folder " + folder.string() + ": " + error.message());
        if (!FAncestors.insert(canonical).second)
            throw EPackError("folder link loop at " + folder.string());
        FEntries.push_back({entryName + "/", {}, true, 0});

        std::vector<fs::directory_entry> children;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            children.push_back(*it);
        if (error)
            throw EPackError("cannot list folder " + folder.string() + ": " + error.message());
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return EntryName(a.path().filename()) < EntryName(b.path().filename());
        });
        for (const auto& child : children)
            AddChild(child, entryName + "/" + EntryName(child.path().filename()));
        FAncestors.erase(canonical);
    }

private:
    void AddChild(const fs::directory_entry& child, const std::string& name)
    {
        std::error_code error;
        if (child.is_directory(error))
            AddFolder(child.path(), name);
        else if (child.is_regular_file(error))
            FEntries.push_back({name, child.path(), false, RegularFileSize(child.path())});
        else
            throw EPackError("cannot pack " + child.path().string() + ": not a regular file or folder");
    }

    std::vector<TPlannedEntry>& FEntries;
    std::set<fs::path> FAncestors;
};

void AddOptionalFile(std::vector<TPlannedEntry>& entries, const fs::path& path, const char* name)
{
    if (path.empty())
        return;
    if (!fs::is_regular_file(path))
        throw EPackError(std::string("cannot read ") + name + " source " + path.string());
    entries.push_back({name, path, false, RegularFileSize(path)});
}

std::vector<TPlannedEntry> PlanEntries(const TBuildOptions& options)
{
    const fs::path iniPath = options.ProjectDir / ConfigEntry;
    if (!fs::is_regular_file(iniPath))
        throw EPackError("no twk.ini in project folder " + options.ProjectDir.string());
    const std::vector<std::uint8_t> iniBytes = ReadWholeFile(iniPath, "configuration");
    TMemIniFile ini;
    ini.LoadFromBytes(iniBytes.data(), iniBytes.size());
    const std::string id = RequiredKey(ini, "ID");
    // The ID names the app's per-user folder: one plain path component.
    if (id == "." || id == ".." || id.find_first_of("/\\") != std::string::npos)
        throw EPackError("twk.ini: ID '" + id + "' must not contain path separators or be '.' or '..'");
    RequiredKey(ini, "Name");
    const std::string dirName = RequiredKey(ini, "DirName");
    CheckDirName(dirName);
    const fs::path contentDir = options.ProjectDir / fs::u8path(dirName);
    if (!fs::is_directory(contentDir))
        throw EPackError("content folder '" + dirName + "' named by DirName is missing in " +
                         options.ProjectDir.string());

    std::vector<TPlannedEntry> entries;
    entries.push_back({ConfigEntry, iniPath, false, iniBytes.size()});
    const fs::path pageScript = options.ProjectDir / PageScriptEntry;
    if (fs::exists(pageScript))
        AddOptionalFile(entries, pageScript, PageScriptEntry);
    else
        entries.push_back({PageScriptEntry, {}, false, 0});
    AddOptionalFile(entries, options.Loader, LoaderEntry);
    AddOptionalFile(entries, options.Installer, InstallerEntry);
    std::string folderName = EntryName(fs::u8path(dirName).lexically_normal());
    while (!folderName.empty() && folderName.back() == '/')
        folderName.pop_back();
    TContentWalker(entries).AddFolder(contentDir, folderName);
    return entries;
}

// The time stamp of every entry: SOURCE_DATE_EPOCH when set, so that a build
// system can choose it, otherwise the earliest DOS time.
void PayloadTimeStamp(std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    std::int64_t seconds = 0;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        seconds = std::strtoll(epoch, nullptr, 10);
    UnixTimeToDos(seconds, dosTime, dosDate);
}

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
        entry.Name,
        [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
            if (!file || remaining == 0)
                return 0;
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
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry.Size;
    TProgressBar progress;
    progress.Start("packing", total);
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    PayloadTimeStamp(dosTime, dosDate);
    TFileZipSink sink(file.get(), zipPath.string());
    TZipWriter writer(sink, GetArchiveKey(), dosTime, dosDate);
    for (const auto& entry : entries)
        WriteEntry(writer, entry, progress);
    writer.Finish();
    if (std::fflush(file.get()) != 0)
        throw EPackError("cannot write " + zipPath.string());
    progress.Finish();
}

fs::path ResolveRuntime(const TBuildOptions& options)
{
    fs::path runtime =
        options.Runtime.empty() ? TExeUtils::GetOwnExePath().parent_path() / RuntimeFileName : options.Runtime;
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

// Removes a file on scope exit unless released.
class TTemporaryFile {
public:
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

fs::path SiblingPath(const fs::path& output, const char* suffix)
{
    fs::path sibling = output;
    sibling += suffix;
    return sibling;
}

void LoadPayload(const fs::path& app, TMemoryStream& payload, TZipReader& archive)
{
    try {
        TExeUtils exe(app);
        if (!exe.ExeHasAttachedStub())
            throw EPackError(app.string() + " carries no payload");
        exe.GetZipFromExe(payload);
        archive.SetPassword(GetArchiveKey());
        archive.Open(payload);
    } catch (const EExeImageError& error) {
        throw EPackError(app.string() + ": " + error.what());
    } catch (const EExeError& error) {
        throw EPackError(error.what());
    } catch (const EZipError& error) {
        throw EPackError(app.string() + ": damaged payload: " + error.what());
    }
}

} // namespace

void BuildApp(const TBuildOptions& options)
{
    if (options.Output.empty())
        throw EPackError("no output path given");
    const fs::path runtime = ResolveRuntime(options);
    const std::vector<TPlannedEntry> entries = PlanEntries(options);

    const TTemporaryFile zip(SiblingPath(options.Output, ".payload.tmp"));
    const TTemporaryFile app(SiblingPath(options.Output, ".app.tmp"));
    try {
        WritePayload(entries, zip.Path());
        fs::copy_file(runtime, app.Path(), fs::copy_options::overwrite_existing);
        TExeUtils exe(app.Path());
        TProgressBar progress;
        exe.OnProgressMax = [&](TExeUtils&, std::int64_t max) {
            progress.Start("attaching", static_cast<std::uint64_t>(max));
        };
        exe.OnProgressPos = [&](TExeUtils&, std::int64_t pos) {
            progress.SetPosition(static_cast<std::uint64_t>(pos));
        };
        exe.AppendZipToExe(zip.Path(), app.Path());
        progress.Finish();
        fs::rename(app.Path(), options.Output);
    } catch (const fs::filesystem_error& error) {
        throw EPackError(std::string("cannot write the app: ") + error.what());
    } catch (const EExeError& error) {
        throw EPackError(error.what());
    } catch (const EZipError& error) {
        throw EPackError(error.what());
    }
}

std::vector<std::string> ListApp(const fs::path& app)
{
    TMemoryStream payload;
    TZipReader archive;
    LoadPayload(app, payload, archive);
    std::vector<std::string> names;
    names.reserve(archive.Count());
    for (std::size_t i = 0; i < archive.Count(); ++i)
        names.push_back(archive.Entry(i).Name);
    return names;
}

std::vector<std::uint8_t> ReadAppEntry(const fs::path& app, const std::string& entry)
{
    TMemoryStream payload;
    TZipReader archive;
    LoadPayload(app, payload, archive);
    const int index = archive.FindFile(entry);
    if (index < 0)
        throw EPackError("no entry '" + entry + "' in the payload of " + app.string());
    try {
        return archive.ReadEntry(static_cast<std::size_t>(index));
    } catch (const EZipError& error) {
        throw EPackError(app.string() + ": " + error.what());
    }
}

} // namespace Tarnwick::Pack
