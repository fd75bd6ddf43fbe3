// A read-only view of part of a file (mapped where the system can).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace Tarnwick::Shared {

class EFileViewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read-only view of a byte range of a file, for as long as the object
// lives. Where the system can, the range is mapped into memory and only the
// pages that are read are ever loaded; elsewhere it is read whole.
class TFileView {
public:
    // Throws EFileViewError naming the file when it cannot be opened, is
    // shorter than offset + length, or cannot be mapped or read.
    static std::shared_ptr<const TFileView> Open(const std::filesystem::path& path, std::uint64_t offset,
                                                 std::uint64_t length);
    ~TFileView();
    TFileView(const TFileView&) = delete;
    TFileView& operator=(const TFileView&) = delete;

    const std::uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

    // Tells the system that the whole pages within [first, first + size) of
    // the view are not needed soon: a mapping gives them back (they are read
    // again from the file when next touched); a buffer keeps them.
    void ReleasePages(const std::uint8_t* first, std::size_t size) const;

private:
    TFileView() = default;

    const std::uint8_t* FData = nullptr; // first byte of the range
    std::size_t FSize = 0;
    void* FBase = nullptr; // what the system gave (a mapping or a buffer)
    std::size_t FBaseSize = 0;
};

} // namespace Tarnwick::Shared
