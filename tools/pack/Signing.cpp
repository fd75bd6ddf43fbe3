// Authenticode signatures of Windows apps.
#include "tools/pack/Signing.h"

#include <optional>
#include <system_error>

#include "shared/exe/ExeImage.h"
#include "shared/system/FileIo.h"
#include "tools/pack/ChildProcess.h"
#include "tools/pack/Packer.h"
#include "tools/pack/WindowsResources.h"

namespace Tarnwick::Pack {
namespace {

namespace fs = std::filesystem;

// First element of the argument list handed to RunProgram.
constexpr const char* Signer = "osslsigncode";

void RequireReadable(const fs::path& path, const char* what)
{
    // Opened only to prove the file can be read; the handle is not kept.
    Shared::TFilePtr file(Shared::OpenFile(path, "rb"));
    if (!file)
        throw EPackError(std::string("cannot read the ") + what + " " + path.string());
}

// The signature at the end of the file, if there is one.
std::optional<Shared::TPeCertificateTable> TrailingSignature(const fs::path& exe)
{
    const Shared::TFileImageSource source(exe);
    // When the appended data ends at the end of the file, nothing follows the image, so there is
    // no signature to read.
    if (Shared::GetAppendedDataEnd(source) == source.Size())
        return std::nullopt;
    return Shared::GetPeCertificateTable(source);
}

} // namespace

void CheckSigning(const TSigning& signing, const fs::path& runtime)
{
    // Without a certificate, only a password file given alone is an error.
    if (!signing.Any()) {
        if (!signing.PasswordFile.empty())
            throw EPackError("--sign-password-file needs --sign CERT.pfx");
        return;
    }
    if (!IsPeImage(runtime))
        throw EPackError("--sign signs Windows apps (a PE image); the runtime " + runtime.string() + " is not one");
    RequireReadable(signing.Certificate, "certificate");
    if (!signing.PasswordFile.empty())
        RequireReadable(signing.PasswordFile, "password file");
}

void DropSignature(const fs::path& exe)
{
    std::optional<Shared::TPeCertificateTable> table;
    try {
        table = TrailingSignature(exe);
    } catch (const Shared::EExeImageError& error) {
        throw EPackError(exe.string() + ": " + error.what());
    }
    if (!table)
        return;
    {
        // The 8-byte directory entry is zeroed first, so the header stops naming a table; the
        // block closes the handle before resize_file shortens the file.
        Shared::TFilePtr file(Shared::OpenFile(exe, "r+b"));
        const std::uint8_t empty[8] = {};
        if (!file || !Shared::SeekFile(file.get(), table->DirectoryEntryOffset) ||
            std::fwrite(empty, 1, sizeof empty, file.get()) != sizeof empty || std::fflush(file.get()) != 0)
            throw EPackError("cannot take the old signature away from " + exe.string());
    }
    std::error_code error;
    // Truncating at the table's offset cuts away the certificate table and everything after it.
    fs::resize_file(exe, table->Offset, error);
    if (error)
        throw EPackError("cannot take the old signature away from " + exe.string() + ": " + error.message());
}

void SignApp(const TSigning& signing, const fs::path& input, const fs::path& output)
{
    std::vector<std::string> argv = {Signer, "sign", "-pkcs12", signing.Certificate.string(), "-h", "sha256"};
    if (!signing.PasswordFile.empty()) {
        argv.push_back("-readpass");
        argv.push_back(signing.PasswordFile.string());
    }
    argv.insert(argv.end(), {"-in", input.string(), "-out", output.string()});
    std::error_code ignored;
    // Removed first so a file left from an earlier run cannot pass the is_regular_file check
    // below.
    fs::remove(output, ignored);
    const TProgramResult result = RunProgram(argv);
    // Success needs both a zero exit code and an output file.
    if (result.ExitCode == 0 && fs::is_regular_file(output, ignored))
        return;
    fs::remove(output, ignored);
    std::string why = OutputExcerpt(result.Output);
    // The cause is guessed from the tool's output: a mention of "PKCS#12" or "pkcs12" adds a hint
    // that the password may be wrong.
    const bool certificate = why.find("PKCS#12") != std::string::npos || why.find("pkcs12") != std::string::npos;
    throw EPackError("cannot sign the app with " + signing.Certificate.string() +
                     (certificate ? " (the certificate file cannot be read with the password given; is the "
                                    "password file right?)"
                                  : std::string()) +
                     ": " + Signer + " says:\n  " + why);
}

} // namespace Tarnwick::Pack
