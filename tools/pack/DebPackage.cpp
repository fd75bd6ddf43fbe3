// `twk-pack deb`: a Debian package of a packed Linux app.
#include "tools/pack/DebPackage.h"

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

#include "shared/exe/ExeImage.h"
#include "shared/exe/ExeUtils.h"
#include "shared/system/FileIo.h"
#include "shared/system/SysUtils.h"
#include "shared/text/TextHelpers.h"
#include "tools/pack/ChildProcess.h"
#include "tools/pack/DesktopEntry.h"
#include "tools/pack/Packer.h"

namespace Tarnwick::Pack {
namespace {

namespace fs = std::filesystem;

// The engine plays media through GStreamer; these plugin sets hold the
// decoders of the formats pages commonly use.
constexpr const char* MediaCodecPackages =
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav";
// Used when --version is empty; it still passes through CheckDebVersion like a given version.
constexpr const char* DefaultVersion = "1.0";

std::string Trim(std::string_view text)
{
    return std::string(Shared::Text::Trimmed(text));
}

// ASCII only, so letters outside a-z never pass the package-name rules.
bool IsLowerAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A folder removed with everything in it when the scope ends.
class TTemporaryTree {
public:
    // Anything left at the path by an earlier run is removed first. Otherwise create_directories
    // would return false for the existing folder and the constructor would throw. The system error
    // is added to the message only when there is one.
    explicit TTemporaryTree(fs::path path) : FPath(std::move(path))
    {
        Remove();
        std::error_code error;
        if (!fs::create_directories(FPath, error))
            throw EPackError("cannot create folder " + FPath.string() + (error ? ": " + error.message() : ""));
    }
    // Errors are ignored so the destructor never throws while an exception unwinds.
    ~TTemporaryTree() { Remove(); }
    TTemporaryTree(const TTemporaryTree&) = delete;
    TTemporaryTree& operator=(const TTemporaryTree&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    void Remove()
    {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    fs::path FPath;
};

// Parent folders are created with errors ignored; a failure then shows up when the open fails. The
// inner block closes the file before its permissions are set, and a failure to set them is
// ignored.
void WriteText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644))
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    {
        Shared::TFilePtr file(Shared::OpenFile(path, "wb"));
        if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
            std::fflush(file.get()) != 0)
            throw EPackError("cannot write " + path.string());
    }
    fs::permissions(path, perms, error);
}

// What a helper program printed as its result, or an error saying what it
// was asked and what it said.
std::string RunOrFail(const std::vector<std::string>& argv, const fs::path& workDir, const std::string& purpose)
{
    // Any non-zero code counts as failure, including -1 for a child ended by a signal. The purpose
    // reads after "cannot" in the message.
    const TProgramResult result = RunProgram(argv, workDir);
    if (result.ExitCode != 0)
        throw EPackError("cannot " + purpose + ": " + argv[0] + " says:\n  " + OutputExcerpt(result.Output));
    return result.Output;
}

// The value of "shlibs:Depends=" in dpkg-shlibdeps' output.
std::string ShlibsDepends(const std::string& output)
{
    // With -O, dpkg-shlibdeps prints its substitution variables on standard output. Lines from
    // standard error are mixed in, but they do not begin with the key. No such line gives an empty
    // string.
    constexpr std::string_view Key = "shlibs:Depends=";
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(Key, 0) == 0)
            return line.substr(Key.size());
    return {};
}

// The dependency that a library's package declares for programs using it
// (its shlibs control file), else the package's plain name.
std::string LibraryDependency(const std::string& soname)
{
    // The owner lines read "package: /path", or "pkg1, pkg2: /path" when several packages hold the
    // file. Cutting at the first ':' or ',' keeps only the first package name.
    const std::string owner = RunOrFail({"dpkg-query", "-S", "*/" + soname}, {}, "find the package of " + soname);
    const std::string package = owner.substr(0, owner.find_first_of(":,"));
    // "libNAME.so.N" is listed in shlibs as "libNAME N <dependency>".
    const std::size_t so = soname.find(".so.");
    const std::string prefix = soname.substr(0, so) + " " + soname.substr(so + 4) + " ";
    // A package without a shlibs file is not an error here: a non-zero exit leaves no lines, and
    // the plain package name is used.
    const TProgramResult shlibs = RunProgram({"dpkg-query", "--control-show", package, "shlibs"});
    std::istringstream lines(shlibs.ExitCode == 0 ? shlibs.Output : std::string());
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return package;
}

// The Depends field: the packages of the libraries the app links, then the
// web engine's, which it opens at run time and no link record shows.
std::string Depends(const fs::path& work, const fs::path& exeInPackage)
{
    // dpkg-shlibdeps runs in `work` and reads this minimal control file there. The -e path is
    // therefore given relative to `work`. The stub lies outside the package tree at
    // work/debian/<package>.
    WriteText(work / "debian" / "control", "Source: twk-app\n\nPackage: twk-app\nArchitecture: any\n");
    const std::string linked = ShlibsDepends(RunOrFail(
        {"dpkg-shlibdeps", "-O", "-e" + exeInPackage.lexically_relative(work).string()}, work,
        "find the packages of the libraries the app links (dpkg-shlibdeps, in package dpkg-dev)"));
    fs::remove_all(work / "debian" / "control");
    const std::string engine = LibraryDependency(Shared::LinuxEngineLibrary);
    // The engine's dependency always comes last. With no linked libraries found, it is the whole
    // field.
    return linked.empty() ? engine : linked + ", " + engine;
}

// The option wins over the environment, and the environment is used only when both variables are
// non-empty. The check needs a name before '<', an '@' after it, a final '>', and no newline or
// comma. Example: "Name <x@y>" passes; "<x@y>" and "Name x@y" are refused.
std::string MaintainerOf(const TDebOptions& options)
{
    std::string maintainer = options.Maintainer;
    if (maintainer.empty()) {
        const char* name = std::getenv("DEBFULLNAME");
        const char* mail = std::getenv("DEBEMAIL");
        if (name && *name && mail && *mail)
            maintainer = std::string(name) + " <" + mail + ">";
    }
    if (maintainer.empty())
        throw EPackError("a package needs its maintainer: give --maintainer \"Name <mail>\" (or set DEBFULLNAME and "
                         "DEBEMAIL)");
    const std::size_t open = maintainer.find('<');
    const std::size_t at = maintainer.find('@', open == std::string::npos ? 0 : open);
    if (open == 0 || open == std::string::npos || at == std::string::npos || maintainer.back() != '>' ||
        maintainer.find_first_of("\n,") != std::string::npos)
        throw EPackError("--maintainer \"" + maintainer + "\" is not of the form \"Name <mail>\"");
    return maintainer;
}

// The Description field: the first line the synopsis, the others the
// extended description, each indented, empty lines as " ."; without other
// lines, a sentence saying what the app is (packages must describe more
// than their synopsis).
std::string DescriptionField(const std::string& text, const std::string& name)
{
    // Example: "Notes\nA notebook.\n\nSyncs." gives "Notes\n A notebook.\n .\n Syncs.". The
    // synopsis is trimmed; later lines keep their own spacing behind the one leading space.
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (Trim(line).empty())
        throw EPackError("the description's first line (the package's synopsis) is empty");
    std::string field = Trim(line);
    bool extended = false;
    while (std::getline(lines, line)) {
        field += "\n " + (Trim(line).empty() ? std::string(".") : line);
        extended = extended || !Trim(line).empty();
    }
    if (!extended)
        field = Trim(field.substr(0, field.find('\n'))) + "\n " + name +
                " is a desktop app made of web pages.";
    return field;
}

// Each regular file is rounded up to whole KiB before summing, so a 1-byte file counts 1 and a
// 1025-byte file counts 2. Folders and symbolic links add nothing.
std::uintmax_t InstalledKiB(const fs::path& root)
{
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file() && !item.is_symlink())
            bytes += (item.file_size() + 1023) / 1024 * 1024;
    return bytes / 1024;
}

std::string Architecture()
{
    // Trimming drops the newline that ends dpkg's answer.
    return Trim(RunOrFail({"dpkg", "--print-architecture"}, {}, "ask dpkg for the architecture"));
}

void CheckLinuxApp(const fs::path& app)
{
    // Only the first four bytes are checked; a file shorter than that is reported as unreadable.
    Shared::TFilePtr file(Shared::OpenFile(app, "rb"));
    char magic[4] = {};
    if (!file || std::fread(magic, 1, 4, file.get()) != 4)
        throw EPackError("cannot read the app " + app.string());
    if (std::string_view(magic, 4) != "\x7F" "ELF")
        throw EPackError("a Debian package holds a Linux app; " + app.string() + " is not one (no ELF image)");
}

// The app without its symbols and debugging sections, as packages carry
// programs: the image alone is stripped, then the payload appended again
// behind its new end.
void CopyStripped(const fs::path& app, const fs::path& target, const fs::path& work)
{
    // Order matters: the payload is extracted and the image end measured from the untouched app.
    // The copy is then cut to the bare image, so strip sees only the executable image. The payload
    // lives in the work folder and goes with it if a later step throws.
    const fs::path payload = work / "payload.zip";
    try {
        Shared::TExeUtils(app).ExtractZipFromExe(payload);
        const std::uint64_t imageEnd = Shared::GetImageEnd(Shared::TFileImageSource(app));
        fs::copy_file(app, target);
        fs::resize_file(target, imageEnd);
    } catch (const std::exception& error) {
        throw EPackError("cannot copy the app " + app.string() + ": " + error.what());
    }
    // --strip-unneeded drops symbols the program does not need at run time.
    RunOrFail({"strip", "--strip-unneeded", target.string()}, {}, "strip the app's symbols");
    try {
        Shared::TExeUtils(target).AppendZipToExe(payload, target);
    } catch (const Shared::EExeError& error) {
        throw EPackError(error.what());
    }
    fs::remove(payload);
    // Installed programs must be executable by every user; the copy otherwise keeps whatever mode
    // it had.
    fs::permissions(target, fs::perms(0755));
}

void WriteDocs(const fs::path& docs, const std::string& package, const std::string& version,
               const std::string& maintainer, const std::string& name)
{
    WriteText(docs / "copyright", "This package holds the app " + name + ", made into one executable by twk-pack.\n"
                                  "Its maintainer, " + maintainer + ", states the terms it is given under.\n");
    // A version without a Debian revision is a native package's, whose
    // changelog has the plain name.
    const std::string changelog = version.find('-') == std::string::npos ? "changelog" : "changelog.Debian";
    // A date the same bytes always carry: the package is made, not changed.
    WriteText(docs / changelog, package + " (" + version + ") unstable; urgency=medium\n\n  * Packed with "
                                         "twk-pack.\n\n -- " + maintainer + "  Thu, 01 Jan 1970 00:00:00 +0000\n");
    // gzip replaces the file with changelog(.Debian).gz. -n leaves the name and time out of the
    // header, so the same text gives the same bytes.
    RunOrFail({"gzip", "-9n", (docs / changelog).string()}, {}, "compress the changelog");
}

} // namespace

// Example: "Com.Example_App" becomes "com.example-app". Any other character, non-ASCII bytes
// included, throws naming it.
std::string DebPackageName(const std::string& id)
{
    std::string name;
    for (char c : id) {
        const char lower = Shared::Text::LowerAscii(c);
        if (IsLowerAlnum(lower) || lower == '+' || lower == '-' || lower == '.')
            name += lower;
        else if (lower == '_')
            name += '-';
        else
            throw EPackError("the ID \"" + id + "\" cannot name a Debian package: '" + std::string(1, c) +
                             "' is none of the letters, digits, '+', '-', '.' that package names hold");
    }
    // Checked after mapping, so IDs such as "a" or "-app" are refused.
    if (name.size() < 2 || !IsLowerAlnum(name[0]))
        throw EPackError("the ID \"" + id + "\" cannot name a Debian package: a package name is at least two "
                         "characters long and begins with a letter or digit");
    return name;
}

// The epoch is everything before the first colon and must be digits, and at least one. The rest,
// revision included, must start with a digit, not end in '-', and hold only letters, digits and .
// + ~ -. Example: "2:1.0-1" passes; ":1.0", "1.0-" and "1:2:3" fail.
void CheckDebVersion(const std::string& version)
{
    const std::size_t colon = version.find(':');
    const std::string upstream = colon == std::string::npos ? version : version.substr(colon + 1);
    bool ok = !upstream.empty() && upstream[0] >= '0' && upstream[0] <= '9' && upstream.back() != '-';
    for (std::size_t i = 0; ok && i < colon && colon != std::string::npos; ++i)
        ok = version[i] >= '0' && version[i] <= '9';
    ok = ok && colon != 0;
    for (char c : upstream)
        ok = ok && (IsLowerAlnum(c) || (c >= 'A' && c <= 'Z') || std::string_view(".+~-").find(c) != std::string_view::npos);
    if (!ok)
        throw EPackError("--version \"" + version + "\" is not a Debian version: it begins with a digit and holds "
                         "only letters, digits and . + ~ - (an epoch \"N:\" may come first)");
}

void BuildDeb(const TDebOptions& options)
{
    // Every check runs before any file is written, so bad options leave nothing behind.
    if (options.Output.empty())
        throw EPackError("no output path given");
    CheckLinuxApp(options.App);
    const auto [id, name] = PackedAppIdAndName(options.App);
    const std::string package = DebPackageName(id);
    const std::string version = options.Version.empty() ? DefaultVersion : options.Version;
    CheckDebVersion(version);
    const std::string maintainer = MaintainerOf(options);
    const std::string description =
        DescriptionField(options.Description.empty() ? name + " desktop app" : options.Description, name);

    // The work folder is named after the output. It is removed when BuildDeb returns or throws.
    fs::path workName = options.Output;
    workName += ".work.tmp";
    const TTemporaryTree work(workName);
    const fs::path root = work.Path() / "debian" / package;
    const fs::path exe = root / "usr" / "lib" / fs::u8path(id) / package;
    try {
        fs::create_directories(exe.parent_path());
        CopyStripped(options.App, exe, work.Path());
        fs::create_directories(root / "usr" / "bin");
        // The link is relative (../lib/<ID>/<package> from usr/bin), so it resolves the same in
        // the work tree and once installed under /usr.
        fs::create_symlink(fs::path("..") / "lib" / fs::u8path(id) / package, root / "usr" / "bin" / package);
    } catch (const fs::filesystem_error& error) {
        throw EPackError(std::string("cannot lay out the package: ") + error.what());
    }
    // The entry's Exec names the installed /usr/bin path, not the work tree. The written files get
    // 0644 whatever the umask gave them.
    for (const fs::path& file : WriteSystemDesktopFiles(
             {options.App, options.Icon, root / "usr" / "share", fs::path("/usr/bin") / package}))
        fs::permissions(file, fs::perms(0644));
    WriteDocs(root / "usr" / "share" / "doc" / package, package, version, maintainer, name);
    // Runs after the layout because dpkg-shlibdeps examines the stripped executable inside the
    // tree.
    const std::string depends = Depends(work.Path(), exe);
    // create_directories follows the umask, so every real folder is set to 0755; links are skipped
    // so their targets are not touched.
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_directory() && !item.is_symlink())
            fs::permissions(item.path(), fs::perms(0755));

    std::ostringstream control;
    control << "Package: " << package << "\n"
            << "Version: " << version << "\n"
            << "Architecture: " << Architecture() << "\n"
            << "Maintainer: " << maintainer << "\n"
            << "Installed-Size: " << InstalledKiB(root) << "\n"
            << "Depends: " << depends << "\n"
            << "Recommends: " << MediaCodecPackages << "\n"
            << "Section: misc\n"
            << "Priority: optional\n"
            << "Description: " << description << "\n";
    WriteText(root / "DEBIAN" / "control", control.str());
    // DEBIAN is created after the loop above ran, so it needs its own 0755.
    fs::permissions(root / "DEBIAN", fs::perms(0755));

    // The package is built beside the output and renamed into place, so Output only ever holds a
    // finished package. A stale temporary file is removed first, and on any failure the partial
    // one is removed before rethrowing.
    fs::path built = options.Output;
    built += ".tmp";
    std::error_code ignored;
    fs::remove(built, ignored);
    try {
        // --root-owner-group records every file as owned by root rather than by the user running
        // the packer; -Zxz compresses with xz.
        RunOrFail({"dpkg-deb", "--root-owner-group", "-Zxz", "--build", root.string(), built.string()}, {},
                  "build the package (dpkg-deb)");
        fs::rename(built, options.Output);
    } catch (...) {
        fs::remove(built, ignored);
        throw;
    }
}

} // namespace Tarnwick::Pack
