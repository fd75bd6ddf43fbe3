// FileView on Linux: mmap.
#include "shared/payload/FileView.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/system/SystemError.h"

namespace Tarnwick::Shared {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what)
{
    throw EFileViewError(SystemErrorText("cannot " + what, path.string()));
}

struct TDescriptor {
    int Fd;
    ~TDescriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

// A private read-only mapping: nothing is read until a page is touched, and
// pages the system needs back are dropped rather than swapped. The file is
// the running program's own here, which the system keeps from being written
// while it runs.
std::shared_ptr<const TFileView> TFileView::Open(const std::filesystem::path& path, std::uint64_t offset,
                                                 std::uint64_t length)
{
    std::shared_ptr<TFileView> view(new TFileView());
    if (length == 0)
        return view;
    const TDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.Fd < 0)
        Fail(path, "open");
    struct stat info {};
    if (::fstat(file.Fd, &info) != 0)
        Fail(path, "read the size of");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size || length > size - offset)
        throw EFileViewError(path.string() + " has " + std::to_string(size) + " bytes, fewer than the " +
                             std::to_string(offset + length) + " its view needs");
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset - offset % page;
    const std::uint64_t mapped = length + (offset - start);
    if (mapped > SIZE_MAX)
        throw EFileViewError(path.string() + ": a view of " + std::to_string(length) + " bytes is too large");
    void* base = ::mmap(nullptr, static_cast<std::size_t>(mapped), PROT_READ, MAP_PRIVATE, file.Fd,
                        static_cast<off_t>(start));
    if (base == MAP_FAILED)
        Fail(path, "map");
    view->FBase = base;
    view->FBaseSize = static_cast<std::size_t>(mapped);
    view->FData = static_cast<const std::uint8_t*>(base) + (offset - start);
    view->FSize = static_cast<std::size_t>(length);
    return view;
}

TFileView::~TFileView()
{
    if (FBase)
        ::munmap(FBase, FBaseSize);
}

void TFileView::ReleasePages(const std::uint8_t* first, std::size_t size) const
{
    if (!FBase || first < FData || size > FSize || static_cast<std::size_t>(first - FData) > FSize - size)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(first) + size) / page * page;
    // The mapping is private and never written: dropped pages come back from
    // the file unchanged.
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

} // namespace Tarnwick::Shared
