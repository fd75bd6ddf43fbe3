// The key store on Linux: one SQLite file per user, shared by every app of
// that user. Several processes may use one file at once: every change is one
// transaction, readers never wait for writers (write-ahead log), and a writer
// waits for another one to finish instead of failing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/KeyStore.h"

namespace Tarnwick::Platform {

// The store in the file FilePath. Its folder is created 0700 when missing and
// the file 0600; the file is opened on first use, not here.
std::unique_ptr<IKeyStore> OpenSqliteKeyStore(std::string FilePath);

// $XDG_CONFIG_HOME/tarnwick/registry.db ($HOME/.config when XDG_CONFIG_HOME is
// unset or not an absolute path).
std::string UserKeyStorePath();

// The form in which key and value names are compared: every code point mapped
// to its simple (one to one) upper-case form, as the registry compares names;
// bytes that are not UTF-8 are kept, with ASCII letters upper-cased.
std::string KeyStoreFoldedName(std::string_view Name);

} // namespace Tarnwick::Platform
