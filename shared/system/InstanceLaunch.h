// New windows as new processes of the app, with a running instance's proof.
#pragma once

#include <string>

namespace Tarnwick::Shared {

// A folder that only this user can write, for lock and key files:
// $XDG_RUNTIME_DIR when it is the user's own and closed to others, else a
// 0700 folder of the user's own in the user's cache folder. Returns an open
// descriptor of the folder (the caller closes it), or -1 with `error` saying
// what failed and where.
int OpenUserRuntimeDir(std::string* error = nullptr);

// Creates (or opens) a regular file of this user inside the folder `dirFd`,
// never following a link. -1 when the name is a link or anything but the
// user's own regular file.
int OpenPrivateFile(int dirFd, const std::string& name, int flags);

// The stem of an app's file names in that folder: a hash keeps any app ID a
// valid file name.
std::string AppRuntimeStem(const std::string& appId);

// The environment variable that carries a new window's proof of origin.
extern const char* const NewWindowKeyVariable;

// The proof this instance hands to the new windows it starts: "<pid>:<key>",
// where the key is random and a 0600 file of this process in the runtime
// folder confirms it. Made once per process; empty when no file can be
// written (the children then start as plain launches).
std::string NewWindowProof(const std::string& appId);

// Starts this executable as a new window of the running app, with the app
// ID and `uri` as its two arguments and the proof in its environment.
bool LaunchNewWindow(const std::string& appId, const std::string& uri);

// Whether this process was started by a running instance of `appId` through
// LaunchNewWindow. The proof leaves the environment either way, so that
// nothing this process starts inherits it.
bool TakeNewWindowProof(const std::string& appId);

// Removes this process's key file; called when the process ends.
void RemoveNewWindowKey();

} // namespace Tarnwick::Shared
