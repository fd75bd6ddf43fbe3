// `twk-pack deb`: a Debian package of a packed Linux app.
#pragma once

#include <filesystem>
#include <string>

namespace Tarnwick::Pack {

struct TDebOptions {
    std::filesystem::path App;
    std::filesystem::path Output;
    std::filesystem::path Icon; // optional: a PNG or SVG file
    std::string Version;        // empty: 1.0
    std::string Maintainer;     // empty: from DEBFULLNAME and DEBEMAIL
    std::string Description;    // empty: the app's name
};

// Builds the package with dpkg-deb: the app as /usr/lib/<ID>/<package>, a
// link to it as /usr/bin/<package>, its desktop entry and icon as install
// writes them (system-wide), a copyright file and changelog. Depends lists
// the packages of the libraries the app links (dpkg-shlibdeps) and of the
// web engine, which the runtime loads at run time; Recommends the media
// codecs of the engine's media framework. Nothing is left at Output when it
// fails.
void BuildDeb(const TDebOptions& options);

// The package name of an app ID: lower-case, "_" made "-". Throws EPackError
// saying which character or rule of Debian's package names the ID breaks.
std::string DebPackageName(const std::string& id);

// Refuses, saying why, a version Debian's version rules do not allow.
void CheckDebVersion(const std::string& version);

} // namespace Tarnwick::Pack
