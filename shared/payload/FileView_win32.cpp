// FileView on Windows: file mapping.
#include "shared/payload/FileView.h"

#include <cstdlib>
#include <string>

#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {

// Read whole into memory: the simple way, kept until this platform maps.
std::shared_ptr<const TFileView> TFileView::Open(const std::filesystem::path& path, std::uint64_t offset,
                                                 std::uint64_t length)
{
    // The constructor is private, which std::make_shared cannot reach, so the view is built with
    // new.
    std::shared_ptr<TFileView> view(new TFileView());
    // An empty view returns before the file is opened, so even a missing file gives a null Data
    // and size 0.
    if (length == 0)
        return view;
    TFilePtr file(OpenFile(path, "rb"));
    if (!file)
        throw EFileViewError("cannot open " + path.string());
    const std::uint64_t size = FileSizeOf(file.get());
    // Comparing offset first keeps size - offset from wrapping. Comparing length to the remainder
    // avoids overflow in offset + length.
    if (offset > size || length > size - offset)
        throw EFileViewError(path.string() + " has " + std::to_string(size) + " bytes, fewer than the " +
                             std::to_string(offset + length) + " its view needs");
    // This matters only where size_t is narrower than 64 bits.
    if (length > SIZE_MAX)
        throw EFileViewError(path.string() + ": a view of " + std::to_string(length) + " bytes is too large");
    void* buffer = std::malloc(static_cast<std::size_t>(length));
    if (!buffer)
        throw EFileViewError("no memory for the " + std::to_string(length) + " bytes of " + path.string());
    // FBase is set before the read, so if the read throws, destroying the view still frees the
    // buffer.
    view->FBase = buffer;
    view->FBaseSize = static_cast<std::size_t>(length);
    if (!SeekFile(file.get(), offset) || std::fread(buffer, 1, view->FBaseSize, file.get()) != view->FBaseSize)
        throw EFileViewError("cannot read " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                             " of " + path.string());
    view->FData = static_cast<const std::uint8_t*>(buffer);
    view->FSize = view->FBaseSize;
    return view;
}

TFileView::~TFileView()
{
    // Empty views leave FBase null, which free ignores.
    std::free(FBase);
}

// The view is a buffer here: nothing to give back.
void TFileView::ReleasePages(const std::uint8_t*, std::size_t) const {}

} // namespace Tarnwick::Shared
