#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/SourceInputStream_linux.h"

namespace {
using namespace Tarnwick::Shared;
using Tarnwick::Platform::NewContentInputStream;
using Tarnwick::Platform::NewSourceInputStream;
using Tarnwick::Platform::ReadAtOnceLimit;

// A source of `size` numbered bytes that can fail after `failAt` bytes and
// records on which threads it was read and when it is gone.
class TRecordingSource final : public TByteSource {
public:
    struct TLog {
        std::atomic<bool> ReadOnCaller{false};
        std::atomic<bool> Destroyed{false};
        std::atomic<std::uint64_t> Produced{0};
    };

    TRecordingSource(std::uint64_t size, std::uint64_t failAt, std::thread::id caller, TLog& log)
        : FSize(size), FFailAt(failAt), FCaller(caller), FLog(log)
    {
    }
    ~TRecordingSource() override { FLog.Destroyed = true; }

    std::uint64_t Size() const override { return FSize; }
    std::size_t Read(std::uint8_t* target, std::size_t size) override
    {
        if (std::this_thread::get_id() == FCaller)
            FLog.ReadOnCaller = true;
        if (FDone >= FFailAt)
            throw EReadError("entry 'x' is damaged at byte " + std::to_string(FDone));
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({size, FSize - FDone, FFailAt - FDone}));
        for (std::size_t i = 0; i < n; ++i)
            target[i] = static_cast<std::uint8_t>((FDone + i) * 7);
        FDone += n;
        FLog.Produced = FDone;
        return n;
    }

private:
    std::uint64_t FSize;
    std::uint64_t FFailAt;
    std::uint64_t FDone = 0;
    std::thread::id FCaller;
    TLog& FLog;
};

struct TReadState {
    GInputStream* Stream = nullptr;
    GMainLoop* Loop = nullptr;
    std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(8192);
    std::vector<std::uint8_t> Received;
    std::string Error;
};

// Reads the stream to its end or failure the way the engine does: 8 KiB
// asynchronous reads on the main loop.
void ReadNext(TReadState& state);

void OnRead(GObject* stream, GAsyncResult* result, gpointer data)
{
    auto& state = *static_cast<TReadState*>(data);
    GError* error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
    if (got < 0) {
        state.Error = error->message;
        g_error_free(error);
        g_main_loop_quit(state.Loop);
    } else if (got == 0) {
        g_main_loop_quit(state.Loop);
    } else {
        state.Received.insert(state.Received.end(), state.Buffer.begin(), state.Buffer.begin() + got);
        ReadNext(state);
    }
}

void ReadNext(TReadState& state)
{
    g_input_stream_read_async(state.Stream, state.Buffer.data(), state.Buffer.size(), G_PRIORITY_DEFAULT, nullptr,
                              OnRead, &state);
}

TReadState ReadAll(GInputStream* stream)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    TReadState state;
    state.Stream = stream;
    state.Loop = g_main_loop_new(context, FALSE);
    ReadNext(state);
    g_main_loop_run(state.Loop);
    g_main_loop_unref(state.Loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return state;
}

std::vector<std::uint8_t> Numbered(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

bool WaitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// Four bytes, read once the test opens the gate; the next read notes that
// the worker came back for more, and ends the source.
class TGatedSource final : public TByteSource {
public:
    struct TGate {
        std::atomic<bool> Open{false};
        std::atomic<bool> AskedAgain{false};
    };

    explicit TGatedSource(TGate& gate) : FGate(gate) {}
    std::uint64_t Size() const override { return 4; }
    std::size_t Read(std::uint8_t* target, std::size_t) override
    {
        if (FServed) {
            FGate.AskedAgain = true;
            return 0;
        }
        WaitFor(FGate.Open);
        FServed = true;
        std::memcpy(target, "data", 4);
        return 4;
    }

private:
    TGate& FGate;
    bool FServed = false;
};

// A reader on the main thread that iterates the default context only now and
// then, as the display tests' loops do: the worker wakes the waiting read
// while no thread owns that context. The read is still completed there, on
// the reader's thread, and the worker goes on. (The worker used to have
// GLib run the completion at once on its own thread, where it waited for the
// lock the worker held: only with the default context, which a thread
// without a context of its own may take over.)
TEST(SourceInputStream, AReadWaitingInTheDefaultContextNobodyIteratesCompletesThere)
{
    ASSERT_EQ(g_main_context_get_thread_default(), nullptr) << "the reader's context is the default one";
    TGatedSource::TGate gate;
    GInputStream* stream = NewSourceInputStream(std::make_shared<TGatedSource>(gate));
    struct TResult {
        gssize Got = -2;
        std::thread::id Thread;
    } result;
    std::uint8_t buffer[16] = {};
    g_input_stream_read_async(
        stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto& r = *static_cast<TResult*>(data);
            r.Got = g_input_stream_read_finish(G_INPUT_STREAM(source), res, nullptr);
            r.Thread = std::this_thread::get_id();
        },
        &result);
    gate.Open = true; // the default context is not iterated meanwhile
    const bool workerWentOn = WaitFor(gate.AskedAgain);
    ASSERT_TRUE(workerWentOn) << "the worker is stuck waking the read"; // the stream stays: its end needs that lock
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.Got == -2 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(result.Got, 4);
    EXPECT_EQ(result.Thread, std::this_thread::get_id());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), "data");
    g_object_unref(stream);
}

TEST(SourceInputStream, DeliversEveryByteReadOffTheReadersThread)
{
    TRecordingSource::TLog log;
    const std::size_t size = 3 * 1024 * 1024 + 17; // more than the worker reads ahead
    GInputStream* stream =
        NewSourceInputStream(std::make_shared<TRecordingSource>(size, UINT64_MAX, std::this_thread::get_id(), log));
    const TReadState state = ReadAll(stream);
    EXPECT_EQ(state.Error, "");
    EXPECT_TRUE(state.Received == Numbered(size));
    EXPECT_FALSE(log.ReadOnCaller);
    g_object_unref(stream);
    EXPECT_TRUE(WaitFor(log.Destroyed));
}

TEST(SourceInputStream, AFailingSourceEndsTheStreamWithItsError)
{
    TRecordingSource::TLog log;
    GInputStream* stream = NewSourceInputStream(
        std::make_shared<TRecordingSource>(1000000, 300000, std::this_thread::get_id(), log));
    const TReadState state = ReadAll(stream);
    EXPECT_EQ(state.Error, "entry 'x' is damaged at byte 300000");
    EXPECT_TRUE(state.Received == Numbered(300000)); // what came before the failure
    g_object_unref(stream);
}

TEST(SourceInputStream, DroppingTheStreamStopsTheWorker)
{
    TRecordingSource::TLog log;
    const std::uint64_t size = std::uint64_t{1} << 40; // never read to its end
    GInputStream* stream =
        NewSourceInputStream(std::make_shared<TRecordingSource>(size, UINT64_MAX, std::this_thread::get_id(), log));
    std::uint8_t first[100];
    ASSERT_EQ(g_input_stream_read(stream, first, sizeof first, nullptr, nullptr), 100);
    EXPECT_EQ(first[99], static_cast<std::uint8_t>(99 * 7));
    g_object_unref(stream);
    EXPECT_TRUE(WaitFor(log.Destroyed));
    EXPECT_LT(log.Produced.load(), std::uint64_t{64} << 20); // it read ahead only a little
}

std::size_t ThreadsOfThisProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::vector<std::uint8_t> ReadBlockingToEnd(GInputStream* stream)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        GError* error = nullptr;
        const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
        if (got < 0) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error(message);
        }
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// Streams do not take a thread each: a few workers fill them all, and a
// stream whose read-ahead is full holds none, so streams read in any order
// all reach their ends.
TEST(SourceInputStream, ManyStreamsShareAFewWorkers)
{
    constexpr std::size_t Streams = 64;
    constexpr std::size_t Size = 1024 * 1024 + 5; // more than one read-ahead
    const std::size_t threadsBefore = ThreadsOfThisProcess();
    std::vector<TRecordingSource::TLog> logs(Streams);
    std::vector<GInputStream*> streams;
    for (auto& log : logs)
        streams.push_back(NewSourceInputStream(
            std::make_shared<TRecordingSource>(Size, UINT64_MAX, std::this_thread::get_id(), log)));
    // Wait until every stream has read ahead as far as it may.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto allStarted = [&] {
        for (const auto& log : logs)
            if (log.Produced == 0)
                return false;
        return true;
    };
    while (!allStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(allStarted()) << "every stream reads ahead";
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore + 4);

    const std::vector<std::uint8_t> expected = Numbered(Size);
    for (std::size_t i = Streams; i-- > 0;) {
        EXPECT_TRUE(ReadBlockingToEnd(streams[i]) == expected) << "stream " << i;
        EXPECT_FALSE(logs[i].ReadOnCaller);
        g_object_unref(streams[i]);
        EXPECT_TRUE(WaitFor(logs[i].Destroyed));
    }
}

// Small content is read at once into a buffer of its size; larger content
// goes to a worker; a source failing while read at once throws its error.
TEST(SourceInputStream, SmallContentIsReadAtOnce)
{
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{100}, ReadAtOnceLimit}) {
        TRecordingSource::TLog log;
        GInputStream* stream = NewContentInputStream(
            std::make_shared<TRecordingSource>(size, UINT64_MAX, std::this_thread::get_id(), log));
        EXPECT_TRUE(G_IS_MEMORY_INPUT_STREAM(stream)) << size;
        EXPECT_EQ(log.Produced.load(), size) << "read before the stream is handed on";
        EXPECT_TRUE(ReadBlockingToEnd(stream) == Numbered(size)) << size;
        g_object_unref(stream);
        EXPECT_TRUE(log.Destroyed) << "nothing keeps the source once it is read";
    }
    TRecordingSource::TLog large;
    GInputStream* stream = NewContentInputStream(
        std::make_shared<TRecordingSource>(ReadAtOnceLimit + 1, UINT64_MAX, std::this_thread::get_id(), large));
    EXPECT_FALSE(G_IS_MEMORY_INPUT_STREAM(stream));
    EXPECT_TRUE(ReadBlockingToEnd(stream) == Numbered(ReadAtOnceLimit + 1));
    EXPECT_FALSE(large.ReadOnCaller);
    g_object_unref(stream);

    TRecordingSource::TLog damaged;
    try {
        g_object_unref(NewContentInputStream(
            std::make_shared<TRecordingSource>(1000, 600, std::this_thread::get_id(), damaged)));
        ADD_FAILURE() << "a damaged small entry gives a stream";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "entry 'x' is damaged at byte 600");
    }
}

} // namespace
