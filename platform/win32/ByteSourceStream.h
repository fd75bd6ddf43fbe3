// A read-only COM stream over a byte source: the engine reads a response's
// content from it piece by piece, so a large payload entry is never copied
// whole into memory.
#pragma once

#include <memory>

#include <objidl.h>

#include "shared/payload/ByteSource.h"

namespace Tarnwick::WebView2 {

// A new stream (one reference, the caller's) positioned at the start of
// `source`. Reads are serialised: the engine may read on a thread of its own.
IStream* NewByteSourceStream(std::shared_ptr<Shared::TByteSource> source);

} // namespace Tarnwick::WebView2
