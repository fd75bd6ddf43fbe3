// The GTK layer's mapping from Windows virtual-key codes to X key symbols.
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {

// The X key symbol of the key a Windows virtual-key code names (the unshifted
// symbol: the code of "A" gives "a"); 0 for a code with no key on X.
unsigned long KeysymOfVirtualKey(std::uint16_t VirtualKey);

} // namespace Tarnwick::Platform
