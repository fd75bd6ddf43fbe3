// The key store over the registry of the current user.
#pragma once

#include "platform/KeyStore.h"

#include <memory>
#include <string>

namespace Tarnwick::Platform {

// A store whose root is the key RootPath under HKEY_CURRENT_USER (empty: the
// hive itself, which is what OpenUserKeyStore gives). The root key must
// exist for the store to find anything.
std::unique_ptr<IKeyStore> OpenRegistryKeyStore(const std::string& RootPath);

} // namespace Tarnwick::Platform
