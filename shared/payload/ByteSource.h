// Byte sources that app files are served from: in memory, a file view, a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "shared/system/FileIo.h"

namespace Tarnwick::Shared {

class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes read once, in order and in chunks of the reader's choosing (sources
// that can seek may move on between reads). A source may be made on one
// thread and read on another, but by one thread at a time.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // The number of bytes the source yields in all.
    virtual std::uint64_t Size() const = 0;
    // Reads up to `size` bytes into `target`; 0 only at the end. Throws an
    // exception saying what failed where when the bytes cannot be read (the
    // bytes of that call are then not usable).
    virtual std::size_t Read(std::uint8_t* target, std::size_t size) = 0;
    // Whether Seek can move the next read to any byte of the content.
    virtual bool CanSeek() const { return false; }
    // Moves the next read to byte `offset` (at most Size()). A source that
    // has been moved does not check what it yields as a whole (its CRC-32).
    // Throws EReadError when the source cannot seek or the offset lies
    // beyond the end.
    virtual void Seek(std::uint64_t offset);
};

// The rest of a source as one buffer.
std::vector<std::uint8_t> ReadAllBytes(TByteSource& source);

// A regular file, read from the start. Throws EReadError when the file
// cannot be opened, and when it shrinks while it is read.
class TFileByteSource final : public TByteSource {
public:
    explicit TFileByteSource(std::filesystem::path path);
    std::uint64_t Size() const override { return FSize; }
    std::size_t Read(std::uint8_t* target, std::size_t size) override;
    bool CanSeek() const override { return true; }
    void Seek(std::uint64_t offset) override;

private:
    std::filesystem::path FPath;
    TFilePtr FFile;
    std::uint64_t FSize = 0;
    std::uint64_t FDone = 0;
};

} // namespace Tarnwick::Shared
