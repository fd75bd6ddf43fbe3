// A GInputStream over a byte source: how the app scheme's handler hands payload files to WebKitGTK.
#include "platform/gtk/SourceInputStream_linux.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick::Platform {
using Shared::TByteSource;
namespace {

constexpr std::size_t ChunkSize = 256 * 1024;
constexpr std::size_t ChunksAhead = 4;
// What is read to learn that a source whose stated size is reached has ended.
constexpr std::size_t EndProbeSize = 4096;
// Workers shared by all streams: enough to keep a few large files flowing
// at once; a stream whose read-ahead is full holds none of them.
constexpr std::size_t MaxWorkers = 4;

// Bytes read ahead, in a buffer of the size the entry needs (not zeroed).
struct TChunk {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Capacity = 0;
    std::size_t Size = 0;
};

struct TPipeline;
using TPipelinePtr = std::shared_ptr<TPipeline>;

void Schedule(TPipelinePtr pipeline);

// What a worker and the stream share. Everything but Source is guarded by
// Lock; Source is read only by the one worker filling the pipeline.
struct TPipeline : std::enable_shared_from_this<TPipeline> {
    explicit TPipeline(std::shared_ptr<TByteSource> source)
        : Source(std::move(source)), Remaining(Source->Size())
    {
    }

    std::shared_ptr<TByteSource> Source;
    std::uint64_t Remaining; // bytes still to come by the source's size

    std::mutex Lock;
    std::condition_variable Data; // blocking reads wait here
    std::deque<TChunk> Chunks;
    std::vector<TChunk> Spare; // consumed chunks, reused
    std::size_t FrontOffset = 0;
    std::size_t Buffered = 0;
    bool Scheduled = false; // a worker fills it, or is about to
    bool Finished = false;  // the source is read to its end, or failed
    std::string Error;      // why it failed
    bool Stopped = false;   // the stream is closed or gone

    // The one asynchronous read waiting for data, completed in its context.
    GTask* Pending = nullptr;
    void* PendingBuffer = nullptr;
    std::size_t PendingCount = 0;
    GMainContext* PendingContext = nullptr;
    bool WakeQueued = false;

    bool Ready() const { return Buffered > 0 || Finished || Stopped; }
    bool Full() const { return Chunks.size() >= ChunksAhead; }

    // Hands the pipeline to a worker unless one has it or it needs none;
    // the lock is held.
    void ScheduleLocked()
    {
        if (Scheduled || Finished || Stopped || Full())
            return;
        Scheduled = true;
        Schedule(shared_from_this());
    }

    // A buffer for the next read: a spare one when it is large enough,
    // otherwise one of the size wanted; the lock is held.
    TChunk NextChunkLocked()
    {
        const std::size_t wanted =
            Remaining > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(ChunkSize, Remaining)) : EndProbeSize;
        TChunk chunk;
        if (!Spare.empty() && Spare.back().Capacity >= wanted) {
            chunk = std::move(Spare.back());
            Spare.pop_back();
        } else {
            chunk.Bytes.reset(new std::uint8_t[wanted]);
            chunk.Capacity = wanted;
        }
        chunk.Size = 0;
        return chunk;
    }

    // Moves up to count buffered bytes to target; the lock is held.
    std::size_t TakeLocked(void* target, std::size_t count)
    {
        auto* out = static_cast<std::uint8_t*>(target);
        std::size_t done = 0;
        while (done < count && !Chunks.empty()) {
            TChunk& front = Chunks.front();
            const std::size_t n = std::min(count - done, front.Size - FrontOffset);
            std::memcpy(out + done, front.Bytes.get() + FrontOffset, n);
            done += n;
            FrontOffset += n;
            if (FrontOffset == front.Size) {
                Spare.push_back(std::move(front));
                Chunks.pop_front();
                FrontOffset = 0;
            }
        }
        Buffered -= done;
        ScheduleLocked(); // only a whole chunk makes room
        return done;
    }
};

// The workers: threads started as they are needed, up to MaxWorkers, that
// fill pipelines handed to them. They live as long as the process.
class TWorkers {
public:
    static TWorkers& Get()
    {
        static auto* workers = new TWorkers(); // never destroyed: its threads outlive main
        return *workers;
    }

    void Add(TPipelinePtr pipeline)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(std::move(pipeline));
        if (FIdle == 0 && FThreads < MaxWorkers) {
            ++FThreads;
            std::thread([this] { Work(); }).detach();
        } else {
            FWork.notify_one();
        }
    }

private:
    void Work();

    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<TPipelinePtr> FQueue;
    std::size_t FThreads = 0;
    std::size_t FIdle = 0;
};

void Schedule(TPipelinePtr pipeline)
{
    TWorkers::Get().Add(std::move(pipeline));
}

// The outcome of a read once the pipeline is ready: bytes, the end (0), or
// the source's failure.
void ReturnRead(GTask* task, TPipeline& pipeline, void* buffer, std::size_t count)
{
    std::unique_lock<std::mutex> lock(pipeline.Lock);
    const std::size_t got = pipeline.TakeLocked(buffer, count);
    const std::string error = got == 0 ? pipeline.Error : std::string();
    lock.unlock();
    GError* cancelled = nullptr;
    if (g_cancellable_set_error_if_cancelled(g_task_get_cancellable(task), &cancelled))
        g_task_return_error(task, cancelled);
    else if (!error.empty())
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.c_str());
    else
        g_task_return_int(task, static_cast<gssize>(got));
}

gboolean CompletePending(gpointer data)
{
    TPipeline& pipeline = **static_cast<TPipelinePtr*>(data);
    std::unique_lock<std::mutex> lock(pipeline.Lock);
    pipeline.WakeQueued = false;
    if (!pipeline.Pending || !pipeline.Ready())
        return G_SOURCE_REMOVE;
    GTask* task = pipeline.Pending;
    pipeline.Pending = nullptr;
    void* buffer = pipeline.PendingBuffer;
    const std::size_t count = pipeline.PendingCount;
    lock.unlock();
    ReturnRead(task, pipeline, buffer, count);
    g_object_unref(task);
    return G_SOURCE_REMOVE;
}

// Wakes the waiting asynchronous read, if any, in its own context; the lock
// is held. The completion is always queued as a source of that context,
// never run here: g_main_context_invoke would run it at once on this worker
// thread whenever no thread owns the context at that moment (a caller that
// iterates the context now and then), and it would then wait for the lock
// this thread holds, and complete the read off its context.
void WakePendingLocked(TPipeline& pipeline)
{
    pipeline.Data.notify_all();
    if (!pipeline.Pending || pipeline.WakeQueued)
        return;
    pipeline.WakeQueued = true;
    GSource* wake = g_idle_source_new();
    g_source_set_priority(wake, G_PRIORITY_DEFAULT);
    g_source_set_callback(wake, CompletePending, new TPipelinePtr(pipeline.shared_from_this()),
                          +[](gpointer data) { delete static_cast<TPipelinePtr*>(data); });
    g_source_attach(wake, pipeline.PendingContext);
    g_source_unref(wake);
}

// Reads the source until the read-ahead is full, the source ends or the
// stream is stopped; a worker runs it, one worker per pipeline at a time.
void Fill(TPipeline& pipeline)
{
    for (;;) {
        TChunk chunk;
        {
            std::lock_guard<std::mutex> lock(pipeline.Lock);
            if (pipeline.Stopped || pipeline.Full()) {
                pipeline.Scheduled = false;
                return;
            }
            chunk = pipeline.NextChunkLocked();
        }
        std::string error;
        try {
            chunk.Size = pipeline.Source->Read(chunk.Bytes.get(), chunk.Capacity);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "the content could not be read";
        }
        std::lock_guard<std::mutex> lock(pipeline.Lock);
        if (chunk.Size > 0) {
            pipeline.Remaining -= std::min<std::uint64_t>(pipeline.Remaining, chunk.Size);
            pipeline.Buffered += chunk.Size;
            pipeline.Chunks.push_back(std::move(chunk));
        } else {
            pipeline.Finished = true;
            pipeline.Error = error;
            pipeline.Scheduled = false;
        }
        WakePendingLocked(pipeline);
        if (pipeline.Finished)
            return;
    }
}

void TWorkers::Work()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        ++FIdle;
        FWork.wait(lock, [this] { return !FQueue.empty(); });
        --FIdle;
        TPipelinePtr pipeline = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        Fill(*pipeline);
        pipeline.reset(); // a stream gone meanwhile ends its source here, not under the lock
        lock.lock();
    }
}

void Stop(TPipeline& pipeline)
{
    std::lock_guard<std::mutex> lock(pipeline.Lock);
    pipeline.Stopped = true;
    pipeline.Data.notify_all();
}

} // namespace
} // namespace Tarnwick::Platform

using Tarnwick::Platform::TPipelinePtr;

// ---- the GObject type -------------------------------------------------------

struct TwkSourceInputStream {
    GInputStream Parent;
    TPipelinePtr* Pipeline;
};

struct TwkSourceInputStreamClass {
    GInputStreamClass Parent;
};

G_DEFINE_TYPE(TwkSourceInputStream, twk_source_input_stream, G_TYPE_INPUT_STREAM)

namespace {

Tarnwick::Platform::TPipeline& PipelineOf(GInputStream* stream)
{
    return **reinterpret_cast<TwkSourceInputStream*>(stream)->Pipeline;
}

gssize ReadBlocking(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    auto& pipeline = PipelineOf(stream);
    std::unique_lock<std::mutex> lock(pipeline.Lock);
    pipeline.Data.wait(lock, [&] { return pipeline.Ready(); });
    const std::size_t got = pipeline.TakeLocked(buffer, count);
    if (got == 0 && !pipeline.Error.empty()) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", pipeline.Error.c_str());
        return -1;
    }
    if (g_cancellable_set_error_if_cancelled(cancellable, error))
        return -1;
    return static_cast<gssize>(got);
}

void ReadAsync(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
               GAsyncReadyCallback callback, gpointer userData)
{
    GTask* task = g_task_new(stream, cancellable, callback, userData);
    auto& holder = *reinterpret_cast<TwkSourceInputStream*>(stream)->Pipeline;
    std::unique_lock<std::mutex> lock(holder->Lock);
    if (holder->Ready()) {
        lock.unlock();
        // GTask defers the callback to a later iteration when it must.
        Tarnwick::Platform::ReturnRead(task, *holder, buffer, count);
        g_object_unref(task);
        return;
    }
    if (holder->PendingContext)
        g_main_context_unref(holder->PendingContext);
    holder->PendingContext = g_main_context_ref_thread_default();
    holder->Pending = task;
    holder->PendingBuffer = buffer;
    holder->PendingCount = count;
}

gssize ReadFinish(GInputStream*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_int(G_TASK(result), error);
}

gboolean CloseBlocking(GInputStream* stream, GCancellable*, GError**)
{
    Tarnwick::Platform::Stop(PipelineOf(stream));
    return TRUE;
}

void Finalize(GObject* object)
{
    auto* self = reinterpret_cast<TwkSourceInputStream*>(object);
    if (!self->Pipeline) {
        G_OBJECT_CLASS(twk_source_input_stream_parent_class)->finalize(object);
        return;
    }
    Tarnwick::Platform::Stop(**self->Pipeline);
    {
        std::lock_guard<std::mutex> lock((*self->Pipeline)->Lock);
        if ((*self->Pipeline)->PendingContext)
            g_main_context_unref((*self->Pipeline)->PendingContext);
        (*self->Pipeline)->PendingContext = nullptr;
    }
    delete self->Pipeline;
    G_OBJECT_CLASS(twk_source_input_stream_parent_class)->finalize(object);
}

} // namespace

static void twk_source_input_stream_init(TwkSourceInputStream* self)
{
    self->Pipeline = nullptr; // set at once by NewSourceInputStream
}

static void twk_source_input_stream_class_init(TwkSourceInputStreamClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
    stream->read_fn = ReadBlocking;
    stream->read_async = ReadAsync;
    stream->read_finish = ReadFinish;
    stream->close_fn = CloseBlocking;
}

namespace Tarnwick::Platform {

GInputStream* NewSourceInputStream(std::shared_ptr<TByteSource> source)
{
    auto* stream = static_cast<TwkSourceInputStream*>(g_object_new(twk_source_input_stream_get_type(), nullptr));
    auto pipeline = std::make_shared<TPipeline>(std::move(source));
    stream->Pipeline = new TPipelinePtr(pipeline);
    // A worker fills the pipeline ahead of the reader; the source goes with
    // the pipeline, once the stream and any worker holding it let go.
    std::lock_guard<std::mutex> lock(pipeline->Lock);
    pipeline->ScheduleLocked();
    return G_INPUT_STREAM(stream);
}

GInputStream* NewContentInputStream(std::shared_ptr<TByteSource> source)
{
    const std::uint64_t size = source->Size();
    if (size > ReadAtOnceLimit)
        return NewSourceInputStream(std::move(source));
    auto* bytes = static_cast<std::uint8_t*>(g_malloc(size + 1));
    std::size_t done = 0;
    try {
        for (std::size_t got = 1; got > 0 && done < size;) {
            got = source->Read(bytes + done, size - done);
            done += got;
        }
        // The source has its last say: an entry checks its size and
        // checksum as it ends.
        std::uint8_t probe = 0;
        source->Read(&probe, 1);
    } catch (...) {
        g_free(bytes);
        throw;
    }
    return g_memory_input_stream_new_from_bytes(g_bytes_new_take(bytes, done));
}

} // namespace Tarnwick::Platform
