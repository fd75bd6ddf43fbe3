// Small reference-counted COM objects for the engine's one-method handler
// interfaces: each forwards Invoke to a function of ours and answers
// QueryInterface for IUnknown and its own interface identifier.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

#include "platform/win32/WebView2.h"

namespace Tarnwick::WebView2 {

// The number of our handler and stream objects alive in the process: zero
// once every object handed to the engine has been released by it.
std::size_t LiveComObjects();

namespace Detail {
extern std::atomic<std::size_t> ComObjectCount;
// Called with the exception an Invoke caught: no exception may cross into
// the engine, which called us.
void ReportCallbackError(std::exception_ptr error);
} // namespace Detail

// Counts itself in LiveComObjects for as long as it lives.
class TCountedObject {
protected:
    TCountedObject() { ++Detail::ComObjectCount; }
    ~TCountedObject() { --Detail::ComObjectCount; }
    TCountedObject(const TCountedObject&) = delete;
    TCountedObject& operator=(const TCountedObject&) = delete;

    ULONG AddReference() { return ++FReferences; }
    template <typename TSelf> ULONG ReleaseReference(TSelf* self)
    {
        const ULONG left = --FReferences;
        if (left == 0)
            delete self;
        return left;
    }

private:
    std::atomic<ULONG> FReferences{1};
};

template <typename... TArgs> class THandler final : public IHandler<TArgs...>, TCountedObject {
public:
    using TCallback = std::function<void(TArgs...)>;

    THandler(const IID& iid, TCallback callback) : FIid(iid), FCallback(std::move(callback)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, FIid)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(this); }

    // Always S_OK to the engine, whatever happened.
    HRESULT STDMETHODCALLTYPE Invoke(TArgs... args) override
    {
        try {
            FCallback(args...);
        } catch (...) {
            Detail::ReportCallbackError(std::current_exception());
        }
        return S_OK;
    }

private:
    ~THandler() = default;
    friend class TCountedObject;

    IID FIid;
    TCallback FCallback;
};

// A new handler of interface `THandlerInterface` (an IHandler<...>), owned by
// the caller's one reference.
template <typename THandlerInterface, typename TCallback>
THandlerInterface* MakeHandler(const IID& iid, TCallback&& callback);

namespace Detail {
template <typename... TArgs, typename TCallback> IHandler<TArgs...>* MakeHandlerOf(IHandler<TArgs...>*, const IID& iid, TCallback&& callback)
{
    return new THandler<TArgs...>(iid, std::forward<TCallback>(callback));
}
} // namespace Detail

template <typename THandlerInterface, typename TCallback>
THandlerInterface* MakeHandler(const IID& iid, TCallback&& callback)
{
    return Detail::MakeHandlerOf(static_cast<THandlerInterface*>(nullptr), iid, std::forward<TCallback>(callback));
}

// Holds one reference on a COM object and drops it when it goes.
template <typename T> class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    TComPtr(const TComPtr& other) : FPointer(other.FPointer) { AddRefHeld(); }
    TComPtr(TComPtr&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
    ~TComPtr() { Reset(); }
    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(FPointer, other.FPointer);
        return *this;
    }
    // Takes over a reference the caller owns.
    static TComPtr Attach(T* pointer)
    {
        TComPtr held;
        held.FPointer = pointer;
        return held;
    }
    // Adds a reference of its own.
    static TComPtr Share(T* pointer)
    {
        TComPtr held = Attach(pointer);
        held.AddRefHeld();
        return held;
    }
    void Reset()
    {
        if (T* pointer = std::exchange(FPointer, nullptr))
            pointer->Release();
    }
    // For out parameters: drops what is held first.
    T** Put()
    {
        Reset();
        return &FPointer;
    }
    T* Get() const { return FPointer; }
    T* operator->() const { return FPointer; }
    explicit operator bool() const { return FPointer != nullptr; }

private:
    void AddRefHeld()
    {
        if (FPointer)
            FPointer->AddRef();
    }
    T* FPointer = nullptr;
};

} // namespace Tarnwick::WebView2
