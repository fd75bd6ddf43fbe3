// A read-only COM stream over a byte source (see ByteSourceStream.h).
#include "platform/win32/ByteSourceStream.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/ComHandler.h"

namespace Tarnwick::WebView2 {
namespace {

// The bytes skipped at once when a seek moves forward.
constexpr std::size_t SkipChunk = 64 * 1024;

// A forward-only IStream. FPosition is the position the caller sees, and a seek past the end of
// the source may leave it beyond Size(). The count of references starts at one in TCountedObject.
class TByteSourceStream final : public IStream, TCountedObject {
public:
    explicit TByteSourceStream(std::shared_ptr<Shared::TByteSource> source) : FSource(std::move(source)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown, IStream and ISequentialStream are all answered with the same IStream pointer.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
            IsEqualIID(riid, IID_ISequentialStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(this); }

    HRESULT STDMETHODCALLTYPE Read(void* target, ULONG size, ULONG* read) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(FLock);
        ULONG total = 0;
        try {
            // The source may return fewer bytes than asked for, so the loop goes on until the
            // request is filled or a read returns 0, which is the end.
            while (total < size) {
                const std::size_t n = FSource->Read(static_cast<std::uint8_t*>(target) + total, size - total);
                if (n == 0)
                    break;
                total += static_cast<ULONG>(n);
            }
        } catch (...) {
            if (read)
                *read = total;
            // After an exception, the caller still learns how many bytes were copied before it.
            return STG_E_READFAULT;
        }
        FPosition += total;
        if (read)
            *read = total;
        // A short read reports S_FALSE. Example: asking for 4096 bytes with 1000 left gives *read
        // = 1000 and S_FALSE.
        return total < size ? S_FALSE : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

    // The source reads forward only: a seek may stay or move forward.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto size = static_cast<LONGLONG>(FSource->Size());
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(FPosition);
            break;
        case STREAM_SEEK_END:
            base = size;
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        // Any target behind the current position is refused, including a negative one. Example: at
        // 100, STREAM_SEEK_CUR by -10 gives a target of 90 and fails, while STREAM_SEEK_SET to 100
        // reads nothing.
        if (target < static_cast<LONGLONG>(FPosition))
            return STG_E_INVALIDFUNCTION;
        // Bytes are skipped only up to the size, while the position takes the full target.
        // Example: with a size of 1000, seeking to 1500 reads up to 1000 and reports 1500.
        if (!SkipTo(static_cast<std::uint64_t>(std::min(target, size))))
            return STG_E_READFAULT;
        FPosition = static_cast<std::uint64_t>(target);
        if (newPosition)
            newPosition->QuadPart = FPosition;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    // With nothing ever written, Commit and Revert have no work and succeed.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = FSource->Size();
        stat->grfMode = STGM_READ;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    // The destructor is private: only ReleaseReference, through the friend TCountedObject, deletes
    // the stream, when the last reference goes.
    ~TByteSourceStream() = default;
    friend class TCountedObject;

    // Reads and drops bytes up to `target` (the source cannot jump).
    bool SkipTo(std::uint64_t target)
    {
        std::vector<std::uint8_t> scratch;
        std::uint64_t position = FPosition;
        try {
            while (position < target) {
                // Memory stays bounded at SkipChunk. Example: skipping 150 KiB reads 64 KiB, 64
                // KiB, then 22 KiB.
                scratch.resize(static_cast<std::size_t>(std::min<std::uint64_t>(SkipChunk, target - position)));
                const std::size_t n = FSource->Read(scratch.data(), scratch.size());
                // A source that ends early stops the skip without an error.
                if (n == 0)
                    break;
                position += n;
            }
        } catch (...) {
            return false;
        }
        return true;
    }

    // This lock serialises Read and Seek, which both advance the source and FPosition.
    std::mutex FLock;
    std::shared_ptr<Shared::TByteSource> FSource;
    std::uint64_t FPosition = 0;
};

} // namespace

IStream* NewByteSourceStream(std::shared_ptr<Shared::TByteSource> source)
{
    // The stream is returned holding its one reference, which the caller owns.
    return new TByteSourceStream(std::move(source));
}

} // namespace Tarnwick::WebView2
