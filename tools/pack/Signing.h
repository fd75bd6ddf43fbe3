// Authenticode signatures of Windows apps: the runtime's old one taken away
// before the app is changed, a new one made by osslsigncode at the end.
#pragma once

#include <filesystem>

namespace Tarnwick::Pack {

struct TSigning {
    std::filesystem::path Certificate;  // a PKCS#12 file (.pfx); empty: no signing
    std::filesystem::path PasswordFile; // optional: its password on the first line

    bool Any() const { return !Certificate.empty(); }
};

// Refuses, before anything is written, signing an app of a runtime that is
// no PE image, a password file without a certificate, and files that
// cannot be read.
void CheckSigning(const TSigning& signing, const std::filesystem::path& runtime);

// Takes a signature away from the PE file at `exe`: its certificate table
// at the end of the file and the directory entry naming it. A signature
// covers the bytes as they are, so a signed runtime would otherwise give an
// app with a broken one once its resources or payload change. Files
// without a signature stay as they are.
void DropSignature(const std::filesystem::path& exe);

// Signs `input` into `output` with osslsigncode (SHA-256). The password
// goes to it in its file, never on a command line. Throws EPackError saying
// why when it fails; `output` is then not left behind.
void SignApp(const TSigning& signing, const std::filesystem::path& input, const std::filesystem::path& output);

} // namespace Tarnwick::Pack
