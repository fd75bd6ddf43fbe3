// A GInputStream over a byte source: how the app scheme's handler hands payload files to WebKitGTK.
#include "platform/gtk/SourceInputStream_linux.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick::Platform {
using Shared::TByteSource;
namespace {

constexpr std::size_t ChunkSize = 256 * 1024;
constexpr std::size_t ChunksAhead = 4;

// What the worker and the stream share. Everything is guarded by Lock.
struct TPipeline {
    std::mutex Lock;
    std::condition_variable Room; // the worker waits here for room or an end
    std::condition_variable Data; // blocking reads wait here
    std::deque<std::vector<std::uint8_t>> Chunks;
    std::vector<std::vector<std::uint8_t>> Spare; // consumed chunks, reused
    std::size_t FrontOffset = 0;
    std::size_t Buffered = 0;
    bool Finished = false; // the source is read to its end, or failed
    std::string Error;     // why it failed
    bool Stopped = false;  // the stream is closed or gone

    // The one asynchronous read waiting for data, completed in its context.
    GTask* Pending = nullptr;
    void* PendingBuffer = nullptr;
    std::size_t PendingCount = 0;
    GMainContext* PendingContext = nullptr;
    bool WakeQueued = false;

    bool Ready() const { return Buffered > 0 || Finished || Stopped; }

    // Moves up to count buffered bytes to target; the lock is held.
    std::size_t TakeLocked(void* target, std::size_t count)
    {
        auto* out = static_cast<std::uint8_t*>(target);
        std::size_t done = 0;
        while (done < count && !Chunks.empty()) {
            std::vector<std::uint8_t>& front = Chunks.front();
            const std::size_t n = std::min(count - done, front.size() - FrontOffset);
            std::memcpy(out + done, front.data() + FrontOffset, n);
            done += n;
            FrontOffset += n;
            if (FrontOffset == front.size()) {
                Spare.push_back(std::move(front));
                Chunks.pop_front();
                FrontOffset = 0;
                Room.notify_one(); // only a whole chunk makes room
            }
        }
        Buffered -= done;
        return done;
    }
};

using TPipelinePtr = std::shared_ptr<TPipeline>;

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
void WakePendingLocked(const TPipelinePtr& pipeline)
{
    pipeline->Data.notify_all();
    if (!pipeline->Pending || pipeline->WakeQueued)
        return;
    pipeline->WakeQueued = true;
    GSource* wake = g_idle_source_new();
    g_source_set_priority(wake, G_PRIORITY_DEFAULT);
    g_source_set_callback(wake, CompletePending, new TPipelinePtr(pipeline),
                          +[](gpointer data) { delete static_cast<TPipelinePtr*>(data); });
    g_source_attach(wake, pipeline->PendingContext);
    g_source_unref(wake);
}

void Produce(const TPipelinePtr& pipeline, const std::shared_ptr<TByteSource>& source)
{
    for (;;) {
        std::vector<std::uint8_t> chunk;
        {
            std::unique_lock<std::mutex> lock(pipeline->Lock);
            pipeline->Room.wait(lock, [&] { return pipeline->Stopped || pipeline->Chunks.size() < ChunksAhead; });
            if (pipeline->Stopped)
                return;
            if (!pipeline->Spare.empty()) {
                chunk = std::move(pipeline->Spare.back());
                pipeline->Spare.pop_back();
            }
        }
        chunk.resize(ChunkSize);
        std::string error;
        std::size_t got = 0;
        try {
            got = source->Read(chunk.data(), chunk.size());
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "the content could not be read";
        }
        chunk.resize(got);
        std::lock_guard<std::mutex> lock(pipeline->Lock);
        if (got > 0) {
            pipeline->Buffered += got;
            pipeline->Chunks.push_back(std::move(chunk));
        } else {
            pipeline->Finished = true;
            pipeline->Error = error;
        }
        WakePendingLocked(pipeline);
        if (got == 0)
            return;
    }
}

void Stop(TPipeline& pipeline)
{
    std::lock_guard<std::mutex> lock(pipeline.Lock);
    pipeline.Stopped = true;
    pipeline.Room.notify_all();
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
    self->Pipeline = new TPipelinePtr(std::make_shared<Tarnwick::Platform::TPipeline>());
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
    // The worker holds the pipeline and the source; it ends at the source's
    // end or once the stream is stopped.
    std::thread(Produce, *stream->Pipeline, std::move(source)).detach();
    return G_INPUT_STREAM(stream);
}

} // namespace Tarnwick::Platform
