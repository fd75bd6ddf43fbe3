// twk-pack: makes packaged apps from project folders and looks inside them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/pack/DebPackage.h"
#include "tools/pack/DesktopEntry.h"
#include "tools/pack/Packer.h"
#include "tools/pack/ProjectRunner.h"
#include "tools/pack/Starter.h"

namespace {

using namespace Tarnwick::Pack;
namespace fs = std::filesystem;

// Printed for -h and --help, and after every usage error.
constexpr const char* Usage =
    "usage: twk-pack build PROJECT_DIR -o OUT [--runtime PATH] [--installer PATH] [--loader PATH]\n"
    "                      [--icon FILE.ico] [--company-name TEXT] [--file-description TEXT]\n"
    "                      [--file-version TEXT] [--internal-name TEXT] [--legal-copyright TEXT]\n"
    "                      [--legal-trademarks TEXT] [--original-filename TEXT] [--program-id TEXT]\n"
    "                      [--product-name TEXT] [--product-version TEXT] [--comments TEXT]\n"
    "                      [--sign CERT.pfx [--sign-password-file FILE]]\n"
    "       twk-pack list APP\n"
    "       twk-pack cat APP ENTRY\n"
    "       twk-pack new DIR [--id ID] [--name NAME]\n"
    "       twk-pack run PROJECT_DIR [--runtime PATH] [-- ARGS...]\n"
    "       twk-pack install APP [--icon FILE.png|FILE.svg]\n"
    "       twk-pack uninstall APP|ID\n"
    "       twk-pack deb APP -o FILE.deb [--icon FILE.png|FILE.svg] [--version V]\n"
    "                    [--maintainer \"Name <mail>\"] [--description TEXT]\n";

// Keeps argument mistakes apart from other failures: main prints the usage and exits with 2 for
// these, but with 1 for the rest.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

fs::path PathArgument(const std::string& text)
{
    return fs::u8path(text);
}

// Gives the index into TWindowsResources::Version for a version option, or nothing for any other
// argument.
std::optional<std::size_t> VersionFieldOf(const std::string& option)
{
    for (std::size_t i = 0; i < VersionFields.size(); ++i)
        if (option == VersionFields[i].Option)
            return i;
    return std::nullopt;
}

TBuildOptions ParseBuild(const std::vector<std::string>& args)
{
    TBuildOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the next argument by advancing i, so the loop skips the value; an option in
        // last place throws. A repeated option keeps its last value.
        auto text = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw EUsage("option " + arg + " needs a value");
            return args[++i];
        };
        auto value = [&]() { return PathArgument(text()); };
        if (arg == "-o" || arg == "--output")
            options.Output = value();
        else if (arg == "--runtime")
            options.Runtime = value();
        else if (arg == "--installer")
            options.Installer = value();
        else if (arg == "--loader")
            options.Loader = value();
        else if (arg == "--icon")
            options.Windows.Icon = value();
        else if (arg == "--sign")
            options.Signing.Certificate = value();
        else if (arg == "--sign-password-file")
            options.Signing.PasswordFile = value();
        else if (const auto field = VersionFieldOf(arg))
            options.Windows.Version[*field] = text();
        else if (!arg.empty() && arg[0] == '-')
            throw EUsage("unknown option " + arg);
        else if (options.ProjectDir.empty())
            options.ProjectDir = PathArgument(arg);
        else
            throw EUsage("unexpected argument " + arg);
    }
    // The project folder and the output are the only required parts; the other options may be left
    // out.
    if (options.ProjectDir.empty() || options.Output.empty())
        throw EUsage("build needs PROJECT_DIR and -o OUT");
    return options;
}

// The options of a command: "--name value" pairs among the allowed names,
// and the one plain argument.
struct TCommandArgs {
    std::string Plain;
    std::vector<std::pair<std::string, std::string>> Options;

    // Returns the first value given for a name and an empty string when the name is absent, so
    // callers cannot tell an absent option from one given as empty.
    std::string Option(const std::string& name) const
    {
        for (const auto& [key, value] : Options)
            if (key == name)
                return value;
        return {};
    }
};

// Every allowed option takes a value, and the single plain argument is required; an argument
// starting with '-' can never be the plain one.
TCommandArgs ParseCommand(const std::string& command, const std::vector<std::string>& args,
                          std::initializer_list<const char*> allowed)
{
    TCommandArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.empty() && arg[0] == '-') {
            if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end())
                throw EUsage("unknown option " + arg + " of " + command);
            if (i + 1 >= args.size())
                throw EUsage("option " + arg + " needs a value");
            parsed.Options.emplace_back(arg, args[++i]);
        } else if (parsed.Plain.empty()) {
            parsed.Plain = arg;
        } else {
            throw EUsage("unexpected argument " + arg);
        }
    }
    if (parsed.Plain.empty())
        throw EUsage(command + " needs its folder or app");
    return parsed;
}

int RunNew(const std::vector<std::string>& args)
{
    const TCommandArgs parsed = ParseCommand("new", args, {"--id", "--name"});
    // Empty ID and Name stand for the defaults made from the folder's name.
    const TStarterOptions options{PathArgument(parsed.Plain), parsed.Option("--id"), parsed.Option("--name")};
    CreateStarterProject(options);
    std::cout << "A new app is in " << options.Folder.string() << ". Run it with:\n  twk-pack run "
              << options.Folder.string() << "\n";
    return 0;
}

int RunRun(const std::vector<std::string>& args)
{
    // Everything after the first "--" goes to the app unparsed, dashes included: "run proj --
    // --debug x" parses only "proj" and hands on "--debug" and "x". The "--" itself is dropped.
    const auto split = std::find(args.begin(), args.end(), "--");
    const TCommandArgs parsed = ParseCommand("run", std::vector<std::string>(args.begin(), split), {"--runtime"});
    TRunOptions options;
    options.ProjectDir = PathArgument(parsed.Plain);
    // Without --runtime the path is empty, which RunProject takes as the runtime beside this tool.
    options.Runtime = PathArgument(parsed.Option("--runtime"));
    if (split != args.end())
        options.Arguments.assign(split + 1, args.end());
    return RunProject(options);
}

int RunInstall(const std::vector<std::string>& args)
{
    const TCommandArgs parsed = ParseCommand("install", args, {"--icon"});
    // An absent --icon becomes an empty path.
    const fs::path entry = InstallApp({PathArgument(parsed.Plain), PathArgument(parsed.Option("--icon"))});
    std::cout << "installed " << entry.string() << "\n";
    return 0;
}

int RunUninstall(const std::vector<std::string>& args)
{
    // Takes no options; the plain argument, an app path or an ID, goes on as text.
    const TCommandArgs parsed = ParseCommand("uninstall", args, {});
    std::cout << "removed " << UninstallApp(parsed.Plain).string() << "\n";
    return 0;
}

int RunDeb(const std::vector<std::string>& args)
{
    const TCommandArgs parsed =
        ParseCommand("deb", args, {"-o", "--output", "--icon", "--version", "--maintainer", "--description"});
    TDebOptions options;
    options.App = PathArgument(parsed.Plain);
    // -o wins when both -o and --output are given.
    options.Output = PathArgument(parsed.Option("-o").empty() ? parsed.Option("--output") : parsed.Option("-o"));
    if (options.Output.empty())
        throw EUsage("deb needs APP and -o FILE.deb");
    options.Icon = PathArgument(parsed.Option("--icon"));
    options.Version = parsed.Option("--version");
    options.Maintainer = parsed.Option("--maintainer");
    options.Description = parsed.Option("--description");
    BuildDeb(options);
    std::cout << "built " << options.Output.string() << "\n";
    return 0;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        throw EUsage("no command given");
    const std::string& command = args[0];
    // The subcommands see only the arguments after the command's name.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "build") {
        BuildApp(ParseBuild(rest));
        return 0;
    }
    if (command == "new")
        return RunNew(rest);
    if (command == "run")
        return RunRun(rest);
    if (command == "install")
        return RunInstall(rest);
    if (command == "uninstall")
        return RunUninstall(rest);
    if (command == "deb")
        return RunDeb(rest);
    // list and cat check their argument counts here; a wrong count falls through to the final
    // error.
    if (command == "list" && rest.size() == 1) {
        for (const auto& name : ListApp(PathArgument(rest[0])))
            std::cout << name << '\n';
        return 0;
    }
    if (command == "cat" && rest.size() == 2) {
#ifdef _WIN32
        // Binary mode keeps the entry's bytes from newline translation when written to standard
        // output on Windows.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // Each chunk of the entry is written as it arrives; a short write stops the copy with an
        // error.
        WriteAppEntry(PathArgument(rest[0]), rest[1], [](const std::uint8_t* data, std::size_t count) {
            if (std::fwrite(data, 1, count, stdout) != count)
                throw EPackError("cannot write to standard output");
        });
        // A failed final flush turns into exit code 1 even though every chunk was handed over.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Help is recognized only in the command's place.
    if (command == "-h" || command == "--help") {
        std::cout << Usage;
        return 0;
    }
    throw EUsage("unknown command or wrong number of arguments: " + command);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // argv[0], the program's own name, is skipped.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& error) {
        std::cerr << "twk-pack: " << error.what() << '\n' << Usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "twk-pack: " << error.what() << '\n';
        return 1;
    }
}
