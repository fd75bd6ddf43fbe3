// A GInputStream over a byte source: how the app scheme's handler hands payload files to WebKitGTK.
#pragma once

#include <cstdint>
#include <memory>

#include <gio/gio.h>

#include "shared/payload/ByteSource.h"

namespace Tarnwick::Platform {

// A GInputStream over a byte source. A worker (one of a few threads shared
// by all streams) reads the source ahead of the reader, a bounded number of
// chunks at a time, so that the thread that reads the stream (the
// toolkit's) never decrypts, inflates or waits for a disk. A failure of the source reaches the reader as a
// G_IO_ERROR_FAILED with the source's message once the bytes before it are
// read. Closing or dropping the stream stops the worker.
GInputStream* NewSourceInputStream(std::shared_ptr<Shared::TByteSource> source);

// Content up to this size is read at once by NewContentInputStream.
constexpr std::uint64_t ReadAtOnceLimit = 64 * 1024;

// A stream over the content: up to ReadAtOnceLimit bytes read at once on
// the caller's thread into one buffer of their size (for the many small
// files of an app, cheaper than handing them to a worker), larger content
// through NewSourceInputStream. Throws what the source throws while it is
// read at once.
GInputStream* NewContentInputStream(std::shared_ptr<Shared::TByteSource> source);

} // namespace Tarnwick::Platform
