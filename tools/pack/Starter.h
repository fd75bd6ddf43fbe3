// `twk-pack new`: a starter project to begin an app from.
#pragma once

#include <filesystem>
#include <string>

namespace Tarnwick::Pack {

struct TStarterOptions {
    std::filesystem::path Folder;
    std::string ID;   // empty: made from the folder's name
    std::string Name; // empty: the folder's name
};

// Writes the starter project (twk.ini, a page calling the bridge, its
// style, the bridge's type declarations and the editor's project file) into
// Folder, which is created when missing. Refuses, before writing anything,
// a folder that holds anything, an ID the runtime could not use, and a name
// that does not fit on one line of twk.ini.
void CreateStarterProject(const TStarterOptions& options);

// The ID a project folder named `folderName` gets by default:
// "com.example." and the name in lower case, every run of characters other
// than ASCII letters and digits made one "-".
std::string DefaultAppID(const std::string& folderName);

} // namespace Tarnwick::Pack
