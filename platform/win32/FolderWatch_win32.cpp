// Folder watching on Windows. Apps run unpacked from a project folder only
// through the Linux packer's run command, so the Windows runtime serves such a
// project without reloading on changes.
#include "platform/FolderWatch.h"

namespace Tarnwick::Platform {
namespace {

class TNoFolderWatch final : public IFolderWatch {};

} // namespace

std::unique_ptr<IFolderWatch> WatchFolder(const std::string&, const std::vector<std::string>&, TFolderChangeEvent)
{
    return std::make_unique<TNoFolderWatch>();
}

} // namespace Tarnwick::Platform
