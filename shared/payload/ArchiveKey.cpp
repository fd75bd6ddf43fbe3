// The payload archive key, rebuilt from the build settings.
#include "shared/payload/ArchiveKey.h"

#include "BuildConfig.h"
#include "shared/text/Calculations.h"

namespace Tarnwick::Shared {

std::string GetArchiveKey()
{
    return CalculateWidth(TWK_ENCODED_ARCHIVE_KEY, TWK_ARCHIVE_KEY_WORD);
}

} // namespace Tarnwick::Shared
