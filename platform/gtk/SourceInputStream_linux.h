// A GInputStream over a byte source: how the app scheme's handler hands payload files to WebKitGTK.
#pragma once

#include <memory>

#include <gio/gio.h>

#include "shared/payload/ByteSource.h"

namespace Tarnwick::Platform {

// A GInputStream over a byte source. A worker thread of its own reads the
// source ahead of the reader, a bounded number of chunks at a time, so that
// the thread that reads the stream (the toolkit's) never decrypts, inflates
// or waits for a disk. A failure of the source reaches the reader as a
// G_IO_ERROR_FAILED with the source's message once the bytes before it are
// read. Closing or dropping the stream stops the worker.
GInputStream* NewSourceInputStream(std::shared_ptr<Shared::TByteSource> source);

} // namespace Tarnwick::Platform
