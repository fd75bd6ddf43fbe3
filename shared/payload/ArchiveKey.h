// The payload archive key, rebuilt from the build settings.
#pragma once

#include <string>

namespace Tarnwick::Shared {

// The password of every payload entry, rebuilt from the encoded key and the
// key word that the build settings compiled in.
std::string GetArchiveKey();

} // namespace Tarnwick::Shared
