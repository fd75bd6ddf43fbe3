// The test engine (see TestEngine.h). Its objects are laid out by slot
// number, written down here from the engine's published interface order and
// independently of the runtime's declarations: a runtime method declared in
// the wrong place lands in a slot that records a fault instead of doing the
// right thing. Completions and navigations arrive through the message loop
// of the thread that created the environment, as the engine's do.
#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32/TestEngine.h"

namespace {

using Tarnwick::Test::TDownloadOutcome;
using Tarnwick::Test::TScriptDialogOutcome;
using Tarnwick::Test::TCreationScript;
using Tarnwick::Test::TNewWindowOutcome;
using Tarnwick::Test::TServedResource;

// ---- identifiers, as published ------------------------------------------------

constexpr IID IidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
constexpr IID IidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
constexpr IID IidWebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// ICoreWebView2_4, the browser with the download event.
constexpr IID IidWebView4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
constexpr IID IidSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
constexpr IID IidEnvironmentCompleted = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr IID IidControllerCompleted = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// The interface an ExecuteScript handler must answer for; it is only checked, and the completion
// itself goes to the handler's slot 3.
constexpr IID IidExecuteScriptCompleted = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

// ---- recording ------------------------------------------------------------------

std::string Narrow(const wchar_t* text)
{
    // A null string is recorded as the text "(null)", so a call record still shows that the
    // runtime passed nothing.
    if (!text)
        return "(null)";
    // The first call only asks for the size, which counts the terminator: for L"ab" it is 3, so
    // the result holds 2 bytes. An empty string gives 1 and skips the second call, and a failed
    // conversion gives 0 and an empty result.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// The same two-step sizing as Narrow, the other way round, from UTF-8 to UTF-16.
std::wstring WideOf(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), size);
    return result;
}

// A string handed to the runtime, which must free it with CoTaskMemFree.
LPWSTR Allocate(const std::string& text)
{
    const std::wstring wide = WideOf(text);
    // The terminator is copied too, so the buffer holds length + 1 wide characters; ownership
    // passes to whoever receives the pointer.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return copy;
}

// Everything the engine records and every choice a test made, in one process-wide object. The
// slots write the call and fault lists and the test interface reads them, both under Lock.
struct TState {
    mutable std::recursive_mutex Lock;
    std::vector<std::string> Calls;
    std::vector<std::string> Faults;
    std::vector<std::string> Posted;
    TCreationScript Script;
    DWORD Thread = 0; // the thread that created the environment
    // Kept by Make, by the objects' Delete and by TRuntimeRef. They are atomic because the test
    // interface reads them without the lock.
    std::atomic<int> LiveObjects{0};
    std::atomic<int> HeldRuntimeObjects{0};
    std::wstring UserDataFolder;
    // Set by FailNextNavigation; the next RaiseNavigation takes both values and resets them.
    int FailStatus = 0;
    bool FailStatusGetter = false;
    // What the completion of every later ExecuteScript reports. It is read when the completion
    // runs, not when the script was asked for.
    HRESULT ScriptResult = S_OK;
    std::string ScriptJson = "null";
    // The message window made by QueueWindow. Queued work runs from the message loop of the thread
    // that made it.
    HWND Queue = nullptr;
    // The log of a page played from a command file (see "the page played
    // from a file" below); none when the engine is driven in-process.
    HANDLE Log = INVALID_HANDLE_VALUE;

    // Each call goes to the list and, when a page is played from a file, also to the log as a
    // "call" line.
    void Call(const std::string& text)
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        Calls.push_back(text);
        Record({"call", text});
    }
    void Fault(const std::string& text)
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        Faults.push_back(text);
        Record({"fault", text});
    }
    // Appends one line of tab-separated fields to the log, with backslash,
    // tab, carriage return and line feed escaped in each field.
    void Record(std::initializer_list<std::string> fields)
    {
        // Without a log nothing is written, so a test driving the engine in-process leaves no
        // file.
        if (Log == INVALID_HANDLE_VALUE)
            return;
        std::string line;
        for (const std::string& field : fields) {
            if (!line.empty())
                line += '\t';
            // Example: a field a<tab>b is written as a, backslash, t, b, so the tab between fields
            // stays the only separator on the line.
            for (const char c : field) {
                static constexpr std::pair<char, const char*> Escapes[] = {
                    {'\\', "\\\\"}, {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}};
                const auto* escape =
                    std::find_if(std::begin(Escapes), std::end(Escapes), [c](const auto& e) { return e.first == c; });
                if (escape != std::end(Escapes))
                    line += escape->second;
                else
                    line += c;
            }
        }
        line += '\n';
        DWORD written = 0;
        WriteFile(Log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
};

// Built on first use, so recording works from the very first export call.
TState& State()
{
    static TState state;
    return state;
}

// Engine objects are single-threaded: every call must come from the thread
// that made the environment, in a single-threaded apartment.
void CheckThread(const char* method)
{
    TState& state = State();
    // Before the environment exists, Thread is zero and the thread check is skipped. After that,
    // every checked call must come from the thread that called
    // CreateCoreWebView2EnvironmentWithOptions.
    if (state.Thread && GetCurrentThreadId() != state.Thread)
        state.Fault(std::string(method) + " called from another thread");
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // CoGetApartmentType fails on a thread that has not initialized COM, and that counts as a
    // fault, as a multithreaded apartment does. Faults are only recorded; the call still goes on.
    if (FAILED(CoGetApartmentType(&type, &qualifier)) || (type != APTTYPE_STA && type != APTTYPE_MAINSTA))
        state.Fault(std::string(method) + " called outside a single-threaded apartment");
}

// Holds a reference of the runtime's object while the engine needs it.
struct TRuntimeRef {
    // Each non-null reference adds one to HeldRuntimeObjects and its destructor takes one off, so
    // the count shows the references the engine has not yet given back.
    IUnknown* Object = nullptr;
    TRuntimeRef() = default;
    explicit TRuntimeRef(IUnknown* object) : Object(object)
    {
        if (Object) {
            Object->AddRef();
            ++State().HeldRuntimeObjects;
        }
    }
    // Copying is refused so that each AddRef is matched by exactly one Release.
    TRuntimeRef(const TRuntimeRef&) = delete;
    TRuntimeRef& operator=(const TRuntimeRef&) = delete;
    // The moved-from reference is left null, so its destructor releases nothing.
    TRuntimeRef(TRuntimeRef&& other) noexcept : Object(std::exchange(other.Object, nullptr)) {}
    TRuntimeRef& operator=(TRuntimeRef&& other) noexcept
    {
        // Swapping hands the old object to `other`, whose destructor then releases it.
        std::swap(Object, other.Object);
        return *this;
    }
    ~TRuntimeRef()
    {
        if (Object) {
            Object->Release();
            --State().HeldRuntimeObjects;
        }
    }
};

// Calls slot `slot` of a runtime object (a handler's Invoke is slot 3).
template <typename... TArgs> HRESULT CallSlot(IUnknown* object, int slot, TArgs... args)
{
    using TMethod = HRESULT (*)(IUnknown*, TArgs...);
    // Reads the method table from the object's first pointer and calls entry `slot` with the
    // object as its first argument, the way a COM method gets its this pointer. TArgs must match
    // that method's parameters exactly, because nothing checks them.
    auto** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<TMethod>(table[slot])(object, args...);
}

// ---- objects laid out by slot ------------------------------------------------------

struct TObject;
using TDelete = void (*)(TObject*);

// Table must stay the first field. A pointer to the object is handed out as an interface pointer,
// and callers find the method table at its start. Every slot function takes the object as its
// first parameter.
struct TObject {
    void* const* Table;
    // Starts at one, the reference held by whoever made the object.
    std::atomic<long> References{1};
    const IID* Iid;
    const char* Name;
    // How the object is destroyed when References reaches zero. Make sets it for the concrete
    // type, and NewController replaces it for objects that own others.
    TDelete Delete;
    const IID* LaterIid = nullptr; // a later interface it also answers for (its table holds its slots)
};

HRESULT QueryInterfaceOf(TObject* self, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // One and the same object answers for IUnknown, for its own interface and for LaterIid, each
    // time with a reference added. Objects made with no Iid, such as event args and deferrals,
    // answer only for IUnknown.
    if (IsEqualIID(iid, IID_IUnknown) || (self->Iid && IsEqualIID(iid, *self->Iid)) ||
        (self->LaterIid && IsEqualIID(iid, *self->LaterIid))) {
        ++self->References;
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG AddRefOf(TObject* self)
{
    return static_cast<ULONG>(++self->References);
}
ULONG ReleaseOf(TObject* self)
{
    // The release that brings the count to zero destroys the object. After that `self` must not be
    // touched, so the count is returned from the local.
    const long left = --self->References;
    if (left == 0)
        self->Delete(self);
    return static_cast<ULONG>(left);
}

// The size of every method table. The highest slot set here is the browser's
// remove_DownloadStarting at 76, which needs at least 77 entries.
constexpr std::size_t MaxSlots = 77;

// A call into a slot that nothing of the runtime should call.
template <std::size_t Slot> HRESULT Trap(TObject* self)
{
    // Each slot has its own instantiation, so the fault names the object and the slot that was
    // reached; the call then fails with E_NOTIMPL.
    State().Fault(std::string(self->Name) + " slot " + std::to_string(Slot) + " called");
    return E_NOTIMPL;
}

// Expands to one Trap per slot number, from 0 to MaxSlots - 1, so an untouched table traps on
// every slot.
template <std::size_t... Slots> constexpr std::array<void*, MaxSlots> Traps(std::index_sequence<Slots...>)
{
    return {reinterpret_cast<void*>(&Trap<Slots>)...};
}

struct TTable {
    // Every slot starts as a trap, and the first three become the IUnknown methods. Each table
    // then sets only the slots its interface uses, so a call to a slot left unset records a fault.
    std::array<void*, MaxSlots> Slots = Traps(std::make_index_sequence<MaxSlots>());
    TTable()
    {
        Slots[0] = reinterpret_cast<void*>(&QueryInterfaceOf);
        Slots[1] = reinterpret_cast<void*>(&AddRefOf);
        Slots[2] = reinterpret_cast<void*>(&ReleaseOf);
    }
    template <typename F> TTable& Set(std::size_t slot, F function)
    {
        // The unary plus turns a lambda without captures into a plain function pointer. A
        // capturing lambda would not compile here, so the slots reach their data through `self` or
        // through the statics.
        Slots[slot] = reinterpret_cast<void*>(+function);
        return *this;
    }
};

template <typename T> T* Make(const TTable& table, const IID* iid, const char* name)
{
    // Every object made here starts with one reference and adds one to LiveObjects; its Delete
    // takes that one off again.
    auto* object = new T();
    object->Table = table.Slots.data();
    object->Iid = iid;
    object->Name = name;
    // A lambda without captures converts to TDelete. It deletes through T, so the members of the
    // derived type are destroyed too.
    object->Delete = [](TObject* self) {
        --State().LiveObjects;
        delete static_cast<T*>(self);
    };
    ++State().LiveObjects;
    return object;
}

// ---- the UI thread's queue of the engine ---------------------------------------------

constexpr UINT WM_ENGINE_RUN = WM_APP + 7;
// The timer that reads the command file of a played page.
constexpr UINT_PTR CommandTimer = 1;
constexpr UINT CommandPollMs = 50;

void PlayCommands();

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENGINE_RUN) {
        // Takes ownership of the function that Later posted, so the function is freed once it has
        // run.
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
        (*work)();
        return 0;
    }
    // The timer that StartPlaying sets on this window; each tick reads the command file.
    if (message == WM_TIMER && wParam == CommandTimer) {
        PlayCommands();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The message window of the engine's thread, made by the first call.
HWND QueueWindow()
{
    TState& state = State();
    // Made once, on the thread of the first caller. A message-only window never shows, and that
    // thread's loop handles its messages.
    if (!state.Queue) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = QueueProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TwkTestEngineQueue";
        RegisterClassW(&windowClass);
        state.Queue = CreateWindowExW(0, L"TwkTestEngineQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    }
    return state.Queue;
}

// Runs `work` later from the message loop of the engine's thread.
void Later(std::function<void()> work)
{
    // The function is copied to the heap and its pointer travels in lParam; QueueProc frees it.
    // The work runs only when that thread's loop dispatches messages, never inside the call that
    // queued it.
    PostMessageW(QueueWindow(), WM_ENGINE_RUN, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

// ---- events -------------------------------------------------------------------------

struct TEventInfo {
    // HandlerIid is the interface a subscribed handler must answer for; AddHandler records a fault
    // when it does not.
    const char* Name;
    IID HandlerIid;
};

// The events, by index; the browser's first, then the controller's.
const TEventInfo Events[] = {
    {"NavigationStarting", {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}}},
    {"ContentLoading", {0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}}},
    {"SourceChanged", {0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}}},
    {"HistoryChanged", {0xc79a420c, 0xefd9, 0x4058, {0x92, 0x95, 0x3e, 0x8b, 0x4b, 0xca, 0xb6, 0x45}}},
    {"NavigationCompleted", {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}}},
    {"FrameNavigationStarting", {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}}},
    {"FrameNavigationCompleted", {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}}},
    {"ScriptDialogOpening", {0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}}},
    {"PermissionRequested", {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfe, 0xbe, 0xc6, 0xbd}}},
    {"ProcessFailed", {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}}},
    {"WebMessageReceived", {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}}},
    {"NewWindowRequested", {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}}},
    {"DocumentTitleChanged", {0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}}},
    {"ContainsFullScreenElementChanged",
     {0xe45d98b1, 0xafef, 0x45be, {0x8b, 0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73}}},
    {"WebResourceRequested", {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x6d, 0x34, 0x1a, 0x8d, 0x71}}},
    {"WindowCloseRequested", {0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}}},
    {"ZoomFactorChanged", {0xb52d71d6, 0xc4df, 0x4543, {0xa9, 0x0c, 0x64, 0xa3, 0xe6, 0x0f, 0x38, 0xcb}}},
    {"MoveFocusRequested", {0x69035451, 0x6dc7, 0x4cb8, {0x9b, 0xce, 0xb2, 0xbd, 0x70, 0xad, 0x28, 0x9f}}},
    {"GotFocus", {0x05ea24bd, 0x6452, 0x4926, {0x9f, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}}},
    {"LostFocus", {0x05ea24bd, 0x6452, 0x4926, {0x9f, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}}},
    {"AcceleratorKeyPressed", {0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}}},
    {"DownloadStarting", {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}}},
};
// Must equal the number of TEvent values, because each TEvent indexes both Events and the handler
// maps.
constexpr std::size_t EventCount = std::size(Events);

// Same order as Events: the value of each name is its index there.
enum TEvent : std::size_t {
    NavigationStarting, ContentLoading, SourceChanged, HistoryChanged, NavigationCompleted, FrameNavigationStarting,
    FrameNavigationCompleted, ScriptDialogOpening, PermissionRequested, ProcessFailed, WebMessageReceived,
    NewWindowRequested, DocumentTitleChanged, ContainsFullScreenElementChanged, WebResourceRequested,
    WindowCloseRequested, ZoomFactorChanged, MoveFocusRequested, GotFocus, LostFocus, AcceleratorKeyPressed,
    DownloadStarting
};

// The subscriptions of every event: token to handler.
struct TSubscriptions {
    // Handlers are kept by token, so one map holds any number of handlers for an event and a
    // removal finds its handler by token.
    std::map<std::int64_t, TRuntimeRef> Handlers[EventCount];
    // Shared by all events, starting at 1 and never reused, so no two subscriptions of any event
    // share a token.
    std::int64_t NextToken = 1;
};

TSubscriptions& Subscriptions()
{
    static TSubscriptions subscriptions;
    return subscriptions;
}

template <std::size_t Event> HRESULT AddHandler(TObject*, IUnknown* handler, std::int64_t* token)
{
    CheckThread("add_");
    TState& state = State();
    // The call is recorded before the arguments are checked, so a null handler or token still
    // shows in Calls before failing with E_INVALIDARG.
    state.Call(std::string("add_") + Events[Event].Name);
    if (!handler || !token)
        return E_INVALIDARG;
    void* asked = nullptr;
    // A handler that does not answer for the event's interface is still subscribed; only a fault
    // is recorded.
    if (FAILED(handler->QueryInterface(Events[Event].HandlerIid, &asked)) || !asked)
        state.Fault(std::string("the handler of ") + Events[Event].Name + " does not answer for its interface");
    else
        static_cast<IUnknown*>(asked)->Release();
    *token = Subscriptions().NextToken++;
    // The map's TRuntimeRef holds the engine's reference on the handler until it is removed.
    Subscriptions().Handlers[Event].emplace(*token, TRuntimeRef(handler));
    return S_OK;
}

template <std::size_t Event> HRESULT RemoveHandler(TObject*, std::int64_t token)
{
    CheckThread("remove_");
    State().Call(std::string("remove_") + Events[Event].Name);
    // Erasing destroys the TRuntimeRef and so releases the handler. An unknown or already removed
    // token gives E_INVALIDARG.
    return Subscriptions().Handlers[Event].erase(token) ? S_OK : E_INVALIDARG;
}

// Raises an event: every handler's Invoke with the sender and the args.
void Raise(TEvent event, void* sender, void* args)
{
    // Every handler is copied with a reference of its own before any is called. A handler that
    // subscribes or unsubscribes during Invoke then changes the map without breaking this loop or
    // freeing a handler that is still running.
    std::vector<IUnknown*> handlers;
    for (auto& [token, handler] : Subscriptions().Handlers[event]) {
        handler.Object->AddRef();
        handlers.push_back(handler.Object);
    }
    for (IUnknown* handler : handlers) {
        // Slot 3 is Invoke and its result is ignored. Handlers run in token order, which is the
        // order they subscribed in.
        CallSlot(handler, 3, sender, args);
        handler->Release();
    }
}

template <std::size_t Event> void SetEvent(TTable& table, std::size_t addSlot)
{
    // Every event takes two neighbouring slots, add_ and then remove_; the browser and controller
    // tables pass the add_ slot.
    table.Slots[addSlot] = reinterpret_cast<void*>(&AddHandler<Event>);
    table.Slots[addSlot + 1] = reinterpret_cast<void*>(&RemoveHandler<Event>);
}

// ---- event args --------------------------------------------------------------------------

struct TArgs : TObject {
    // One args type serves every event. What each field means depends on the table the args were
    // made with, as the field comments note.
    std::string Uri;
    std::string Text; // a message, a source
    // Optional text: the message as a plain string, or a dialog's default text.
    std::optional<std::string> String;
    BOOL Flag = FALSE; // success, new document, error page, user initiated...
    BOOL Handled = FALSE;
    int Number = 0; // status, kind, reason, key
    int Number2 = 0;
    int State = 0;
    BOOL Cancel = FALSE;
    // Makes the second getter of navigation-completed args fail.
    bool FailSecondGetter = false;
};

HRESULT GetUri(TArgs* self, LPWSTR* uri)
{
    *uri = Allocate(self->Uri);
    return S_OK;
}
HRESULT GetFlag(TArgs* self, BOOL* value)
{
    *value = self->Flag;
    return S_OK;
}
HRESULT GetNumber(TArgs* self, int* value)
{
    *value = self->Number;
    return S_OK;
}
// Every args object answers with the same fixed id.
HRESULT GetId(TArgs*, UINT64* value)
{
    *value = 42;
    return S_OK;
}

// Slots from the published order of each args interface.
const TTable& NavigationStartingArgs()
{
    // Slot 5 always answers FALSE and slot 6 is left to trap. RaiseNavigation reads Cancel after
    // the handlers have run, so a put_Cancel of TRUE cancels the navigation.
    static TTable table = TTable()
                              .Set(3, &GetUri)
                              .Set(4, &GetFlag)
                              .Set(5, [](TArgs*, BOOL* v) -> HRESULT { *v = FALSE; return S_OK; })
                              .Set(7, [](TArgs* self, BOOL* v) -> HRESULT { *v = self->Cancel; return S_OK; })
                              .Set(8, [](TArgs* self, BOOL v) -> HRESULT {
                                  State().Call("put_Cancel " + std::to_string(v));
                                  self->Cancel = v;
                                  return S_OK;
                              })
                              .Set(9, &GetId);
    return table;
}

const TTable& NavigationCompletedArgs()
{
    // When FailSecondGetter is set, the status getter fails and leaves its output untouched;
    // otherwise it answers Number, which is zero on success.
    static TTable table = TTable().Set(3, &GetFlag).Set(4, [](TArgs* self, int* status) -> HRESULT {
        if (self->FailSecondGetter)
            return E_FAIL;
        *status = self->Number;
        return S_OK;
    }).Set(5, &GetId);
    return table;
}

const TTable& SourceChangedArgs()
{
    static TTable table = TTable().Set(3, &GetFlag);
    return table;
}

const TTable& ContentLoadingArgs()
{
    static TTable table = TTable().Set(3, &GetFlag).Set(4, &GetId);
    return table;
}

const TTable& ProcessFailedArgs()
{
    static TTable table = TTable().Set(3, &GetNumber);
    return table;
}

const TTable& WebMessageArgs()
{
    // Here Text holds the source and Uri holds the JSON, as PostFromPage fills them. The string
    // getter fails with a null output unless String was set.
    static TTable table = TTable()
                              .Set(3, [](TArgs* self, LPWSTR* v) -> HRESULT { *v = Allocate(self->Text); return S_OK; })
                              .Set(4, [](TArgs* self, LPWSTR* v) -> HRESULT { *v = Allocate(self->Uri); return S_OK; })
                              .Set(5, [](TArgs* self, LPWSTR* v) -> HRESULT {
                                  *v = nullptr;
                                  if (!self->String)
                                      return E_INVALIDARG;
                                  *v = Allocate(*self->String);
                                  return S_OK;
                              });
    return table;
}

const TTable& NewWindowArgs()
{
    // RequestNewWindow reads Handled back after the handlers have run; slot 8 answers Flag,
    // whether the user asked for the window.
    static TTable table = TTable()
                              .Set(3, &GetUri)
                              .Set(6, [](TArgs* self, BOOL v) -> HRESULT {
                                  State().Call("put_Handled " + std::to_string(v));
                                  self->Handled = v;
                                  return S_OK;
                              })
                              .Set(7, [](TArgs* self, BOOL* v) -> HRESULT { *v = self->Handled; return S_OK; })
                              .Set(8, &GetFlag);
    return table;
}

const TTable& PermissionArgs()
{
    // Slot 4 answers the kind and slot 5 answers Flag. State stays at zero until the runtime puts
    // a value.
    static TTable table = TTable()
                              .Set(3, &GetUri)
                              .Set(4, &GetNumber)
                              .Set(5, &GetFlag)
                              .Set(6, [](TArgs* self, int* v) -> HRESULT { *v = self->State; return S_OK; })
                              .Set(7, [](TArgs* self, int v) -> HRESULT {
                                  State().Call("put_State " + std::to_string(v));
                                  self->State = v;
                                  return S_OK;
                              });
    return table;
}

// The last download's outcome, as the runtime set it through its args and
// their deferral.
TDownloadOutcome& LastDownloadOutcome()
{
    // Kept here rather than in the args, because the args are released right after the event while
    // a deferral may complete later. StartDownload resets it for each download.
    static TDownloadOutcome outcome;
    return outcome;
}

// The last script dialog's outcome, as the runtime set it through its args
// and their deferral.
TScriptDialogOutcome& LastScriptDialogOutcome()
{
    // Kept outside the args for the same reason as the download outcome; OpenScriptDialog resets
    // it for each dialog.
    static TScriptDialogOutcome outcome;
    return outcome;
}

// A deferral that notes its completion in the outcome of what it defers.
struct TDeferral : TObject {
    // Points into LastDownloadOutcome or LastScriptDialogOutcome. Both live as long as the
    // library, so the pointer stays valid for as long as the runtime keeps the deferral.
    bool* Completed = nullptr;
};

const TTable& DeferralTable()
{
    // Slot 3 is Complete. Each call is recorded and sets the flag, so two calls are recorded
    // twice.
    static TTable table = TTable().Set(3, [](TDeferral* self) -> HRESULT {
        State().Call("Deferral.Complete");
        *self->Completed = true;
        return S_OK;
    });
    return table;
}

IUnknown* NewDeferral(bool& completed)
{
    State().Call("GetDeferral");
    // The deferral starts with one reference, owned by the caller of GetDeferral.
    auto* deferral = Make<TDeferral>(DeferralTable(), nullptr, "ICoreWebView2Deferral");
    deferral->Completed = &completed;
    return reinterpret_cast<IUnknown*>(deferral);
}

// Text is the message, String the default text.
const TTable& ScriptDialogArgs()
{
    // Accept only marks the outcome as accepted. The result text lives in the outcome, so its
    // getter answers what the runtime put, or empty text.
    static TTable table = TTable()
                              .Set(3, &GetUri)
                              .Set(4, &GetNumber)
                              .Set(5, [](TArgs* self, LPWSTR* v) -> HRESULT {
                                  *v = Allocate(self->Text);
                                  return S_OK;
                              })
                              .Set(6, [](TArgs*) -> HRESULT {
                                  State().Call("Accept");
                                  LastScriptDialogOutcome().Accepted = true;
                                  return S_OK;
                              })
                              .Set(7, [](TArgs* self, LPWSTR* v) -> HRESULT {
                                  *v = Allocate(self->String.value_or(""));
                                  return S_OK;
                              })
                              .Set(8, [](TArgs*, LPWSTR* v) -> HRESULT {
                                  *v = Allocate(LastScriptDialogOutcome().ResultText.value_or(""));
                                  return S_OK;
                              })
                              .Set(9, [](TArgs*, LPCWSTR v) -> HRESULT {
                                  State().Call("put_ResultText " + Narrow(v));
                                  LastScriptDialogOutcome().ResultText = Narrow(v);
                                  return S_OK;
                              })
                              .Set(10, [](TArgs*, IUnknown** v) -> HRESULT {
                                  // Deferred is set before the deferral is made, so the outcome
                                  // shows Deferred even before Complete is called.
                                  LastScriptDialogOutcome().Deferred = true;
                                  *v = NewDeferral(LastScriptDialogOutcome().Completed);
                                  return S_OK;
                              });
    return table;
}

const TTable& DownloadArgs()
{
    // Cancel, the result path and Handled all go to the shared outcome, not to the args; slots 3
    // and 8 are left to trap.
    static TTable table = TTable()
                              .Set(4, [](TArgs*, BOOL* v) -> HRESULT {
                                  *v = LastDownloadOutcome().Cancelled;
                                  return S_OK;
                              })
                              .Set(5, [](TArgs*, BOOL v) -> HRESULT {
                                  State().Call("put_Cancel " + std::to_string(v));
                                  LastDownloadOutcome().Cancelled = v != FALSE;
                                  return S_OK;
                              })
                              .Set(6, [](TArgs*, LPWSTR* v) -> HRESULT {
                                  *v = Allocate(LastDownloadOutcome().ResultFilePath);
                                  return S_OK;
                              })
                              .Set(7, [](TArgs*, LPCWSTR v) -> HRESULT {
                                  State().Call("put_ResultFilePath " + Narrow(v));
                                  LastDownloadOutcome().ResultFilePath = Narrow(v);
                                  return S_OK;
                              })
                              .Set(9, [](TArgs*, BOOL v) -> HRESULT {
                                  State().Call("put_Handled " + std::to_string(v));
                                  LastDownloadOutcome().Handled = v != FALSE;
                                  return S_OK;
                              })
                              .Set(10, [](TArgs*, IUnknown** v) -> HRESULT {
                                  LastDownloadOutcome().Deferred = true;
                                  *v = NewDeferral(LastDownloadOutcome().Completed);
                                  return S_OK;
                              });
    return table;
}

const TTable& MoveFocusArgs()
{
    // Slot 3 answers the reason from Number; Handled can be both read back and put.
    static TTable table = TTable().Set(3, &GetNumber).Set(4, [](TArgs* self, BOOL* v) -> HRESULT {
        *v = self->Handled;
        return S_OK;
    }).Set(5, [](TArgs* self, BOOL v) -> HRESULT {
        State().Call("put_Handled " + std::to_string(v));
        self->Handled = v;
        return S_OK;
    });
    return table;
}

const TTable& AcceleratorArgs()
{
    // Number holds the kind, Number2 the virtual key and State the key data, as
    // PressAcceleratorKey fills them; slot 6 is left to trap.
    static TTable table = TTable()
                              .Set(3, &GetNumber)
                              .Set(4, [](TArgs* self, UINT* v) -> HRESULT { *v = static_cast<UINT>(self->Number2); return S_OK; })
                              .Set(5, [](TArgs* self, INT* v) -> HRESULT { *v = self->State; return S_OK; })
                              .Set(7, [](TArgs* self, BOOL* v) -> HRESULT { *v = self->Handled; return S_OK; })
                              .Set(8, [](TArgs* self, BOOL v) -> HRESULT {
                                  State().Call("put_Handled " + std::to_string(v));
                                  self->Handled = v;
                                  return S_OK;
                              });
    return table;
}

// ---- web resources ------------------------------------------------------------------------

struct TResponse : TObject {
    // Content keeps the runtime's stream alive until the response is destroyed, when TRuntimeRef
    // releases it; ReadWhole reads the stream through this reference.
    TRuntimeRef Content;
    int Status = 0;
    std::string Reason;
    std::string Headers;
};

const TTable& ResponseTable()
{
    // Only the status and reason getters are set. The headers are kept for TServedResource, and no
    // slot hands them out.
    static TTable table = TTable()
                              .Set(6, [](TResponse* self, int* v) -> HRESULT { *v = self->Status; return S_OK; })
                              .Set(8, [](TResponse* self, LPWSTR* v) -> HRESULT {
                                  *v = Allocate(self->Reason);
                                  return S_OK;
                              });
    return table;
}

// Declared here because RequestTable makes a headers object before Args is defined.
template <typename T> T* Args(const TTable& table, const char* name);

// Request headers: only Range, held in Text; a header that is not there
// fails as the engine's does.
const TTable& RequestHeadersTable()
{
    // The name must be exactly "Range", in this case. Any other name, or a request made with no
    // range, fails with HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
    static TTable table = TTable().Set(3, [](TArgs* self, LPCWSTR name, LPWSTR* v) -> HRESULT {
        if (Narrow(name) != "Range" || self->Text.empty())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        *v = Allocate(self->Text);
        return S_OK;
    });
    return table;
}

const TTable& RequestTable()
{
    // The method is always GET. Each headers call makes a new object with one reference, owned by
    // the caller and carrying the request's range.
    static TTable table = TTable()
                              .Set(3, &GetUri)
                              .Set(5, [](TArgs*, LPWSTR* v) -> HRESULT {
                                  *v = Allocate("GET");
                                  return S_OK;
                              })
                              .Set(9, [](TArgs* self, TArgs** v) -> HRESULT {
                                  auto* headers = Args<TArgs>(RequestHeadersTable(), "HttpRequestHeaders");
                                  headers->Text = self->Text;
                                  *v = headers;
                                  return S_OK;
                              });
    return table;
}

// These args own Request, and Answer holds a reference on the response the runtime put.
// RequestResource releases both before releasing the args.
struct TResourceArgs : TArgs {
    TArgs* Request = nullptr;
    TResponse* Answer = nullptr;
};

const TTable& ResourceArgs()
{
    static TTable table = TTable()
                              .Set(3, [](TResourceArgs* self, TArgs** v) -> HRESULT {
                                  // The request is handed out with a reference added for the
                                  // runtime.
                                  ++self->Request->References;
                                  *v = self->Request;
                                  return S_OK;
                              })
                              .Set(5, [](TResourceArgs* self, TResponse* response) -> HRESULT {
                                  State().Call("put_Response");
                                  // A second put_Response releases the first one; putting null
                                  // leaves no answer.
                                  if (self->Answer)
                                      ReleaseOf(self->Answer);
                                  self->Answer = response;
                                  if (response)
                                      ++response->References;
                                  return S_OK;
                              })
                              .Set(7, [](TResourceArgs* self, int* v) -> HRESULT { *v = self->Number; return S_OK; });
    return table;
}

// ---- settings, browser, controller, environment ------------------------------------------

struct TSettings : TObject {
    // Keyed by the getter's slot. A setting that was never put reads FALSE, because operator[]
    // inserts a zero.
    std::map<int, BOOL> Values; // by getter slot
};

template <std::size_t GetSlot> void SetSetting(TTable& table, const char* name)
{
    // One static per slot instantiation holds the name, since the slot lambdas cannot capture; the
    // first call for a slot fixes it.
    static const char* settingName = name;
    // The getter sits at GetSlot and the setter at the slot after it, so the settings below take
    // the odd slots 3 to 19, each followed by its setter.
    table.Set(GetSlot, [](TSettings* self, BOOL* v) -> HRESULT {
        *v = self->Values[GetSlot];
        return S_OK;
    });
    table.Set(GetSlot + 1, [](TSettings* self, BOOL v) -> HRESULT {
        State().Call(std::string("put_") + settingName + " " + std::to_string(v));
        self->Values[GetSlot] = v;
        return S_OK;
    });
}

const TTable& SettingsTable()
{
    static TTable table = [] {
        TTable t;
        SetSetting<3>(t, "IsScriptEnabled");
        SetSetting<5>(t, "IsWebMessageEnabled");
        SetSetting<7>(t, "AreDefaultScriptDialogsEnabled");
        SetSetting<9>(t, "IsStatusBarEnabled");
        SetSetting<11>(t, "AreDevToolsEnabled");
        SetSetting<13>(t, "AreDefaultContextMenusEnabled");
        SetSetting<15>(t, "AreHostObjectsAllowed");
        SetSetting<17>(t, "IsZoomControlEnabled");
        SetSetting<19>(t, "IsBuiltInErrorPageEnabled");
        return t;
    }();
    return table;
}

struct TWebView;
struct TController;
struct TEnvironment;

// Source starts at about:blank and changes only when a navigation is not cancelled. Filters keeps
// each added pattern with its context, duplicates included.
struct TWebView : TObject {
    TSettings* Settings = nullptr;
    std::string Source = "about:blank";
    std::string Title;
    BOOL FullScreen = FALSE;
    std::vector<std::pair<std::string, int>> Filters;
};

struct TController : TObject {
    TWebView* WebView = nullptr;
    RECT Bounds{};
    BOOL Visible = TRUE;
    double Zoom = 1.0;
    // Set by Close. The object stays alive, but CurrentWebView and RaiseOnController then treat it
    // as gone, so no event reaches its handlers.
    bool Closed = false;
};

struct TEnvironment : TObject {};

struct TEngine {
    TController* Controller = nullptr; // the newest controller, while it lives
};

TEngine& Engine()
{
    static TEngine engine;
    return engine;
}

TWebView* CurrentWebView()
{
    // There is no browser while there is no controller or after its Close, and every page-side
    // method then raises nothing.
    TController* controller = Engine().Controller;
    return controller && !controller->Closed ? controller->WebView : nullptr;
}

template <typename T> T* Args(const TTable& table, const char* name)
{
    return Make<T>(table, nullptr, name);
}

void RaiseNavigation(TWebView* view, const std::string& uri);
void RequestPlayedDocument(const std::string& uri);
void AnswerPlayedScript(const std::string& script);

bool MatchesFilter(const TWebView& view, const std::string& uri, int context)
{
    for (const auto& [pattern, filterContext] : view.Filters) {
        if (filterContext != 0 && filterContext != context)
            continue;
        const std::size_t star = pattern.find('*');
        const std::string prefix = pattern.substr(0, star);
        if (star == std::string::npos ? uri == pattern : uri.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

const TTable& WebViewTable()
{
    static TTable table = [] {
        TTable t;
        // When GetSettings is scripted to fail, this fails with that result and a null output.
        // Otherwise it hands out the browser's one settings object with a reference added.
        t.Set(3, [](TWebView* self, TSettings** v) -> HRESULT {
            CheckThread("get_Settings");
            State().Call("get_Settings");
            const HRESULT result = State().Script.GetSettings;
            *v = nullptr;
            if (FAILED(result))
                return result;
            ++self->Settings->References;
            *v = self->Settings;
            return S_OK;
        });
        t.Set(4, [](TWebView* self, LPWSTR* v) -> HRESULT {
            *v = Allocate(self->Source);
            return S_OK;
        });
        t.Set(5, [](TWebView* self, LPCWSTR uri) -> HRESULT {
            CheckThread("Navigate");
            State().Call("Navigate " + Narrow(uri));
            const std::string target = Narrow(uri);
            // Navigate returns at once. The reference taken here keeps the browser alive until the
            // queued navigation has raised its events, however soon the runtime releases its own.
            ++self->References;
            Later([self, target] {
                RaiseNavigation(self, target);
                // When a page is played from a file, the document is then requested as a resource
                // and the answer is logged.
                RequestPlayedDocument(target);
                ReleaseOf(self);
            });
            return S_OK;
        });
        t.Set(6, [](TWebView*, LPCWSTR html) -> HRESULT {
            // Only recorded; no navigation events follow.
            State().Call("NavigateToString " + Narrow(html));
            return S_OK;
        });
        SetEvent<NavigationStarting>(t, 7);
        SetEvent<ContentLoading>(t, 9);
        SetEvent<SourceChanged>(t, 11);
        SetEvent<HistoryChanged>(t, 13);
        SetEvent<NavigationCompleted>(t, 15);
        SetEvent<FrameNavigationStarting>(t, 17);
        SetEvent<FrameNavigationCompleted>(t, 19);
        SetEvent<ScriptDialogOpening>(t, 21);
        SetEvent<PermissionRequested>(t, 23);
        SetEvent<ProcessFailed>(t, 25);
        // Only recorded, with a note when a handler was passed; that handler is never invoked.
        t.Set(27, [](TWebView*, LPCWSTR script, IUnknown* handler) -> HRESULT {
            CheckThread("AddScriptToExecuteOnDocumentCreated");
            State().Call("AddScriptToExecuteOnDocumentCreated " + Narrow(script) +
                         (handler ? " (with handler)" : ""));
            return S_OK;
        });
        t.Set(29, [](TWebView*, LPCWSTR script, IUnknown* handler) -> HRESULT {
            CheckThread("ExecuteScript");
            State().Call("ExecuteScript " + Narrow(script));
            // In a played page, the answers registered for this exact script are queued before the
            // completion below. The page's post therefore arrives before the script completes.
            AnswerPlayedScript(Narrow(script));
            if (!handler)
                return S_OK;
            void* asked = nullptr;
            if (FAILED(handler->QueryInterface(IidExecuteScriptCompleted, &asked)))
                State().Fault("the ExecuteScript handler does not answer for its interface");
            else
                static_cast<IUnknown*>(asked)->Release();
            // The reference is wrapped in a shared_ptr because std::function must be copyable and
            // TRuntimeRef can only be moved. It is released when the queued work is destroyed.
            auto held = std::make_shared<TRuntimeRef>(handler);
            Later([held] {
                // The result and the JSON are read when the work runs, so a SetScriptResult made
                // after ExecuteScript but before the loop runs still applies.
                const std::wstring json = WideOf(State().ScriptJson);
                CallSlot(held->Object, 3, State().ScriptResult, json.c_str());
            });
            return S_OK;
        });
        t.Set(31, [](TWebView*) -> HRESULT {
            State().Call("Reload");
            return S_OK;
        });
        t.Set(32, [](TWebView*, LPCWSTR json) -> HRESULT {
            CheckThread("PostWebMessageAsJson");
            State().Call("PostWebMessageAsJson");
            State().Record({"posted", Narrow(json)});
            std::lock_guard<std::recursive_mutex> lock(State().Lock);
            // Each post is logged as a "posted" line and kept in Posted for PostedToPage.
            State().Posted.push_back(Narrow(json));
            return S_OK;
        });
        SetEvent<WebMessageReceived>(t, 34);
        // Fixed answers for these getters; nothing stores them.
        t.Set(37, [](TWebView*, UINT32* v) -> HRESULT { *v = 4242; return S_OK; });
        t.Set(38, [](TWebView*, BOOL* v) -> HRESULT { *v = TRUE; return S_OK; });
        t.Set(39, [](TWebView*, BOOL* v) -> HRESULT { *v = FALSE; return S_OK; });
        t.Set(40, [](TWebView*) -> HRESULT { State().Call("GoBack"); return S_OK; });
        t.Set(41, [](TWebView*) -> HRESULT { State().Call("GoForward"); return S_OK; });
        t.Set(43, [](TWebView*) -> HRESULT { State().Call("Stop"); return S_OK; });
        SetEvent<NewWindowRequested>(t, 44);
        SetEvent<DocumentTitleChanged>(t, 46);
        t.Set(48, [](TWebView* self, LPWSTR* v) -> HRESULT {
            *v = Allocate(self->Title);
            return S_OK;
        });
        SetEvent<ContainsFullScreenElementChanged>(t, 52);
        t.Set(54, [](TWebView* self, BOOL* v) -> HRESULT {
            *v = self->FullScreen;
            return S_OK;
        });
        SetEvent<WebResourceRequested>(t, 55);
        // The download event takes slots 75 and 76, in the ICoreWebView2_4 part of the table that
        // LaterIid answers for. The order of the Set calls does not matter.
        SetEvent<DownloadStarting>(t, 75);
        // Filters are only collected; RequestResource raises WebResourceRequested only for a URI
        // that one of them matches.
        t.Set(57, [](TWebView* self, LPCWSTR uri, int context) -> HRESULT {
            CheckThread("AddWebResourceRequestedFilter");
            State().Call("AddWebResourceRequestedFilter " + Narrow(uri) + " " + std::to_string(context));
            self->Filters.emplace_back(Narrow(uri), context);
            return S_OK;
        });
        t.Set(58, [](TWebView* self, LPCWSTR uri, int context) -> HRESULT {
            State().Call("RemoveWebResourceRequestedFilter " + Narrow(uri) + " " + std::to_string(context));
            // Removes every filter with the same pattern and context, and succeeds even when none
            // matches.
            std::erase(self->Filters, std::make_pair(Narrow(uri), context));
            return S_OK;
        });
        SetEvent<WindowCloseRequested>(t, 59);
        return t;
    }();
    return table;
}

// Left, top, right and bottom joined by commas: RECT{0, 0, 800, 600} gives "0,0,800,600".
std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

const TTable& ControllerTable()
{
    static TTable table = [] {
        TTable t;
        t.Set(3, [](TController* self, BOOL* v) -> HRESULT { *v = self->Visible; return S_OK; });
        t.Set(4, [](TController* self, BOOL v) -> HRESULT {
            State().Call("put_IsVisible " + std::to_string(v));
            self->Visible = v;
            return S_OK;
        });
        t.Set(5, [](TController* self, RECT* v) -> HRESULT { *v = self->Bounds; return S_OK; });
        t.Set(6, [](TController* self, RECT bounds) -> HRESULT {
            CheckThread("put_Bounds");
            State().Call("put_Bounds " + RectText(bounds));
            self->Bounds = bounds;
            return S_OK;
        });
        t.Set(7, [](TController* self, double* v) -> HRESULT { *v = self->Zoom; return S_OK; });
        t.Set(8, [](TController* self, double v) -> HRESULT {
            // std::to_string writes six decimals, so a factor of 1.5 is recorded as
            // "put_ZoomFactor 1.500000".
            State().Call("put_ZoomFactor " + std::to_string(v));
            self->Zoom = v;
            return S_OK;
        });
        SetEvent<ZoomFactorChanged>(t, 9);
        t.Set(12, [](TController*, int reason) -> HRESULT {
            // Only recorded; no focus event is raised.
            State().Call("MoveFocus " + std::to_string(reason));
            return S_OK;
        });
        SetEvent<MoveFocusRequested>(t, 13);
        SetEvent<GotFocus>(t, 15);
        SetEvent<LostFocus>(t, 17);
        SetEvent<AcceleratorKeyPressed>(t, 19);
        t.Set(24, [](TController* self) -> HRESULT {
            CheckThread("Close");
            State().Call("Close");
            self->Closed = true;
            return S_OK;
        });
        t.Set(25, [](TController* self, TWebView** v) -> HRESULT {
            State().Call("get_CoreWebView2");
            // Follows Script.GetCoreWebView2 the way get_Settings follows GetSettings; on success
            // the browser is handed out with a reference added.
            const HRESULT result = State().Script.GetCoreWebView2;
            *v = nullptr;
            if (FAILED(result))
                return result;
            ++self->WebView->References;
            *v = self->WebView;
            return S_OK;
        });
        return t;
    }();
    return table;
}

TController* NewController()
{
    // Makes three objects, the controller, the browser and the settings. Each is counted in
    // LiveObjects, and each one's single reference is held by its owner.
    auto* controller = Make<TController>(ControllerTable(), &IidController, "ICoreWebView2Controller");
    auto* view = Make<TWebView>(WebViewTable(), &IidWebView, "ICoreWebView2");
    view->LaterIid = &IidWebView4;
    view->Settings = Make<TSettings>(SettingsTable(), &IidSettings, "ICoreWebView2Settings");
    controller->WebView = view;
    // The browser owns its settings and the controller its browser.
    view->Delete = [](TObject* self) {
        // The replacement Delete functions release the owned object first. Releasing the
        // controller's last reference thus frees the browser and, unless something else holds
        // them, the settings too.
        ReleaseOf(static_cast<TWebView*>(self)->Settings);
        --State().LiveObjects;
        delete static_cast<TWebView*>(self);
    };
    controller->Delete = [](TObject* self) {
        auto* c = static_cast<TController*>(self);
        ReleaseOf(c->WebView);
        // Engine().Controller holds no reference, so it is cleared here; the test interface then
        // never reads a freed controller.
        if (Engine().Controller == c)
            Engine().Controller = nullptr;
        --State().LiveObjects;
        delete c;
    };
    return controller;
}

const TTable& EnvironmentTable()
{
    static TTable table = [] {
        TTable t;
        t.Set(3, [](TEnvironment*, HWND parent, IUnknown* handler) -> HRESULT {
            CheckThread("CreateCoreWebView2Controller");
            // Records only whether `parent` names a window; the controller is made later, in the
            // queued completion.
            State().Call(std::string("CreateCoreWebView2Controller ") + (IsWindow(parent) ? "window" : "no window"));
            void* asked = nullptr;
            if (FAILED(handler->QueryInterface(IidControllerCompleted, &asked)))
                State().Fault("the controller handler does not answer for its interface");
            else
                static_cast<IUnknown*>(asked)->Release();
            auto held = std::make_shared<TRuntimeRef>(handler);
            Later([held] {
                const HRESULT result = State().Script.ControllerCompletion;
                // On a scripted failure the handler gets that result and a null controller; on
                // success the new controller becomes the current one.
                TController* controller = SUCCEEDED(result) ? NewController() : nullptr;
                if (controller)
                    Engine().Controller = controller;
                CallSlot(held->Object, 3, result, controller);
                // The creation reference is dropped after Invoke, so the controller lives only as
                // long as the runtime holds a reference of its own.
                if (controller)
                    ReleaseOf(controller);
            });
            return S_OK;
        });
        t.Set(4, [](TEnvironment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                    TResponse** response) -> HRESULT {
            CheckThread("CreateWebResourceResponse");
            State().Call("CreateWebResourceResponse " + std::to_string(status));
            // The response is returned with its one reference, which passes to the runtime; it
            // keeps its stream reference until it is destroyed.
            auto* made = Make<TResponse>(ResponseTable(), nullptr, "ICoreWebView2WebResourceResponse");
            made->Content = TRuntimeRef(content);
            made->Status = status;
            made->Reason = Narrow(reason);
            made->Headers = Narrow(headers);
            *response = made;
            return S_OK;
        });
        // The same fixed version text that GetAvailableCoreWebView2BrowserVersionString answers.
        t.Set(5, [](TEnvironment*, LPWSTR* v) -> HRESULT {
            *v = Allocate("120.0.0.0-test");
            return S_OK;
        });
        return t;
    }();
    return table;
}

// ---- the engine's side of a navigation ---------------------------------------------------------

void RaiseNavigation(TWebView* view, const std::string& uri)
{
    // Raises NavigationStarting first. Unless a handler cancels, SourceChanged, ContentLoading and
    // HistoryChanged follow, and NavigationCompleted is raised in every case.
    TState& state = State();
    auto* starting = Args<TArgs>(NavigationStartingArgs(), "NavigationStartingEventArgs");
    starting->Uri = uri;
    starting->Flag = FALSE;
    Raise(NavigationStarting, view, starting);
    const bool cancelled = starting->Cancel != FALSE;
    ReleaseOf(starting);
    // Even a cancelled navigation takes the scripted failure, so it never carries over to a later
    // navigation.
    const int failure = std::exchange(state.FailStatus, 0);
    const bool failGetter = std::exchange(state.FailStatusGetter, false);
    auto* completed = Args<TArgs>(NavigationCompletedArgs(), "NavigationCompletedEventArgs");
    if (cancelled) {
        completed->Flag = FALSE;
        completed->Number = 14; // operation canceled
    } else {
        // Source changes before SourceChanged is raised, so a handler that reads get_Source sees
        // the new URI.
        view->Source = uri;
        auto* source = Args<TArgs>(SourceChangedArgs(), "SourceChangedEventArgs");
        source->Flag = TRUE;
        Raise(SourceChanged, view, source);
        ReleaseOf(source);
        auto* loading = Args<TArgs>(ContentLoadingArgs(), "ContentLoadingEventArgs");
        // The ContentLoading flag is set when the navigation fails. Example: FailNextNavigation(2,
        // false) gives a flag of TRUE here, then a completion with success FALSE and status 2.
        loading->Flag = failure != 0;
        Raise(ContentLoading, view, loading);
        ReleaseOf(loading);
        // HistoryChanged is raised with no args.
        Raise(HistoryChanged, view, nullptr);
        completed->Flag = failure == 0;
        completed->Number = failure;
        completed->FailSecondGetter = failGetter;
    }
    Raise(NavigationCompleted, view, completed);
    ReleaseOf(completed);
}

// ---- the test interface -----------------------------------------------------------------------

class TTestEngine final : public Tarnwick::Test::ITestEngine {
public:
    void Reset(const TCreationScript& script) override
    {
        // Clears only the records and the scripted answers. Subscriptions, live objects, the
        // thread, the user-data folder and the last download and dialog outcomes stay as they are.
        TState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.Lock);
        state.Calls.clear();
        state.Faults.clear();
        state.Posted.clear();
        state.Script = script;
        state.FailStatus = 0;
        state.FailStatusGetter = false;
        state.ScriptResult = S_OK;
        state.ScriptJson = "null";
    }
    std::vector<std::string> Calls() const override
    {
        // Copies are returned under the lock, so a caller may keep them while the engine records
        // more.
        std::lock_guard<std::recursive_mutex> lock(State().Lock);
        return State().Calls;
    }
    std::vector<std::string> Faults() const override
    {
        std::lock_guard<std::recursive_mutex> lock(State().Lock);
        return State().Faults;
    }
    int LiveEngineObjects() const override { return State().LiveObjects.load(); }
    int HeldRuntimeObjects() const override { return State().HeldRuntimeObjects.load(); }
    // Ready means a browser is current and a WebResourceRequested handler is subscribed;
    // PlayCommands waits for this.
    bool BrowserReady() const override { return CurrentWebView() && !Subscriptions().Handlers[WebResourceRequested].empty(); }
    std::vector<std::string> SubscribedEvents() const override
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < EventCount; ++i)
            if (!Subscriptions().Handlers[i].empty())
                names.push_back(Events[i].Name);
        return names;
    }
    std::wstring UserDataFolder() const override { return State().UserDataFolder; }
    // Bounds and Visible read the newest controller even after its Close. With no controller they
    // give an empty rectangle and false.
    RECT Bounds() const override { return Engine().Controller ? Engine().Controller->Bounds : RECT{}; }
    bool Visible() const override { return Engine().Controller && Engine().Controller->Visible; }

    TServedResource RequestResource(const std::string& uri, int resourceContext, const std::string& range) override
    {
        TServedResource served;
        TWebView* view = CurrentWebView();
        if (!view || !MatchesFilter(*view, uri, resourceContext))
            return served;
        auto* args = Args<TResourceArgs>(ResourceArgs(), "WebResourceRequestedEventArgs");
        args->Request = Args<TArgs>(RequestTable(), "WebResourceRequest");
        args->Request->Uri = uri;
        // An empty range means the request has no Range header.
        args->Request->Text = range;
        args->Number = resourceContext;
        Raise(WebResourceRequested, view, args);
        // Read while the args still hold the response, before the releases below.
        if (TResponse* response = args->Answer) {
            served.Answered = true;
            served.StatusCode = response->Status;
            served.ReasonPhrase = response->Reason;
            served.Headers = response->Headers;
            served.Body = ReadWhole(response->Content.Object);
        }
        ReleaseOf(args->Request);
        if (args->Answer)
            ReleaseOf(args->Answer);
        ReleaseOf(args);
        return served;
    }

    void PostFromPage(const std::string& source, const std::string& json) override
    {
        auto* args = Args<TArgs>(WebMessageArgs(), "WebMessageReceivedEventArgs");
        args->Text = source;
        args->Uri = json;
        // The plain string is offered only for a quoted JSON string without escapes. "\"hi\""
        // gives hi, while "\"a\\nb\"" and "42" give none, and their string getter fails.
        if (json.size() >= 2 && json.front() == '"' && json.back() == '"' && json.find('\\') == std::string::npos)
            args->String = json.substr(1, json.size() - 2);
        RaiseOnView(WebMessageReceived, args);
    }
    std::vector<std::string> PostedToPage() const override
    {
        std::lock_guard<std::recursive_mutex> lock(State().Lock);
        return State().Posted;
    }
    TNewWindowOutcome RequestNewWindow(const std::string& uri, bool userInitiated) override
    {
        auto* args = Args<TArgs>(NewWindowArgs(), "NewWindowRequestedEventArgs");
        args->Uri = uri;
        args->Flag = userInitiated;
        // The extra reference keeps the args alive past RaiseOnView, which drops one, so Handled
        // can be read after the handlers have run.
        ++args->References;
        RaiseOnView(NewWindowRequested, args);
        TNewWindowOutcome outcome{args->Handled != FALSE};
        ReleaseOf(args);
        return outcome;
    }
    TDownloadOutcome StartDownload(const std::string& resultFilePath) override
    {
        // The outcome is reset and given the proposed path. What is returned is a snapshot taken
        // right after the handlers; a deferral completed later shows only through LastDownload.
        LastDownloadOutcome() = TDownloadOutcome{};
        LastDownloadOutcome().ResultFilePath = resultFilePath;
        auto* args = Args<TArgs>(DownloadArgs(), "DownloadStartingEventArgs");
        RaiseOnView(DownloadStarting, args);
        return LastDownloadOutcome();
    }
    TDownloadOutcome LastDownload() const override { return LastDownloadOutcome(); }
    int RequestPermission(int kind) override
    {
        auto* args = Args<TArgs>(PermissionArgs(), "PermissionRequestedEventArgs");
        // A fixed page URI is reported as the one asking.
        args->Uri = "file:///index.html";
        args->Number = kind;
        ++args->References;
        RaiseOnView(PermissionRequested, args);
        const int state = args->State;
        ReleaseOf(args);
        return state;
    }
    void ChangeTitle(const std::string& title) override
    {
        // The title changes before the event, so a handler that reads the title sees the new one;
        // with no browser the event is not raised.
        if (TWebView* view = CurrentWebView())
            view->Title = title;
        RaiseOnView(DocumentTitleChanged, nullptr);
    }
    TScriptDialogOutcome OpenScriptDialog(int kind, const std::string& message,
                                          const std::string& defaultText) override
    {
        // Reset for each dialog. The returned snapshot shows what the handlers did at once, and a
        // later answer through the deferral shows in LastScriptDialog.
        LastScriptDialogOutcome() = TScriptDialogOutcome{};
        auto* args = Args<TArgs>(ScriptDialogArgs(), "ScriptDialogOpeningEventArgs");
        args->Uri = "file:///index.html";
        args->Number = kind;
        args->Text = message;
        args->String = defaultText;
        RaiseOnView(ScriptDialogOpening, args);
        return LastScriptDialogOutcome();
    }
    TScriptDialogOutcome LastScriptDialog() const override { return LastScriptDialogOutcome(); }
    void RequestWindowClose() override { RaiseOnView(WindowCloseRequested, nullptr); }
    void FailProcess(int kind) override
    {
        auto* args = Args<TArgs>(ProcessFailedArgs(), "ProcessFailedEventArgs");
        args->Number = kind;
        RaiseOnView(ProcessFailed, args);
    }
    void ChangeFullScreen(bool contains) override
    {
        if (TWebView* view = CurrentWebView())
            view->FullScreen = contains;
        RaiseOnView(ContainsFullScreenElementChanged, nullptr);
    }
    void ChangeZoom(double factor) override
    {
        // The zoom is stored on the controller even after Close, but the event then reaches no
        // handler.
        if (Engine().Controller)
            Engine().Controller->Zoom = factor;
        RaiseOnController(ZoomFactorChanged, nullptr);
    }
    void TakeFocus() override { RaiseOnController(GotFocus, nullptr); }
    void LoseFocus() override { RaiseOnController(LostFocus, nullptr); }
    void RequestMoveFocus(int reason) override
    {
        auto* args = Args<TArgs>(MoveFocusArgs(), "MoveFocusRequestedEventArgs");
        args->Number = reason;
        RaiseOnController(MoveFocusRequested, args);
    }
    bool PressAcceleratorKey(int kind, unsigned key, int keyData) override
    {
        auto* args = Args<TArgs>(AcceleratorArgs(), "AcceleratorKeyPressedEventArgs");
        args->Number = kind;
        args->Number2 = static_cast<int>(key);
        args->State = keyData;
        ++args->References;
        RaiseOnController(AcceleratorKeyPressed, args);
        const bool handled = args->Handled != FALSE;
        ReleaseOf(args);
        return handled;
    }
    void NavigateFrame(const std::string& uri) override
    {
        // A frame navigation raises only the two frame events and leaves the browser's source
        // alone; its completion reports success with status zero.
        auto* starting = Args<TArgs>(NavigationStartingArgs(), "NavigationStartingEventArgs");
        starting->Uri = uri;
        RaiseOnView(FrameNavigationStarting, starting);
        auto* completed = Args<TArgs>(NavigationCompletedArgs(), "NavigationCompletedEventArgs");
        completed->Flag = TRUE;
        RaiseOnView(FrameNavigationCompleted, completed);
    }
    void FailNextNavigation(int webErrorStatus, bool failingErrorStatusGetter) override
    {
        // Applies to the next navigation only, because RaiseNavigation takes both values and
        // resets them.
        State().FailStatus = webErrorStatus;
        State().FailStatusGetter = failingErrorStatusGetter;
    }
    void SetScriptResult(HRESULT result, const std::string& json) override
    {
        State().ScriptResult = result;
        State().ScriptJson = json;
    }

private:
    // Raises an event of the browser and drops the args (the caller's reference).
    static void RaiseOnView(TEvent event, TArgs* args)
    {
        // The caller's reference on the args is dropped whether or not a browser was there to
        // raise on.
        if (TWebView* view = CurrentWebView())
            Raise(event, view, args);
        if (args)
            ReleaseOf(args);
    }
    static void RaiseOnController(TEvent event, TArgs* args)
    {
        if (TController* controller = Engine().Controller; controller && !controller->Closed)
            Raise(event, controller, args);
        if (args)
            ReleaseOf(args);
    }

    static std::string ReadWhole(IUnknown* content)
    {
        if (!content)
            return {};
        IStream* stream = nullptr;
        // Content that is not a stream is reported as the text "(not a stream)".
        if (FAILED(content->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
            return "(not a stream)";
        std::string body;
        char buffer[4096];
        ULONG read = 0;
        // Reads from the stream's current position until Read fails or returns nothing.
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
            body.append(buffer, read);
        stream->Release();
        return body;
    }
};

// The one engine that the TwkTestEngine export returns and that the played page drives.
TTestEngine TheEngine;

// ---- the page played from a file ------------------------------------------------------------------
// A packed app started under Wine loads this library as its engine with no
// test inside its process to call ITestEngine. When TWK_TEST_ENGINE_DIR names
// a folder, the engine plays the page from there instead: it reads commands
// from "engine-<pid>.commands" (one a line, fields separated by tabs,
// appended by the test while the app runs; run once the browser exists) and
// records every call of the runtime and every outcome in "engine-<pid>.log"
// (one pair per process, so that an instance the app starts keeps apart).
// Only this test library reads the variable; the runtime knows nothing of it.
//
//   request URI CONTEXT   a resource request: "served URI STATUS REASON
//                         HEADERS HEXBODY", or "unserved URI"
//   post SOURCE JSON      a web message from the page at SOURCE
//   title TEXT            the document's title changes
//   newwindow URI [script]  the page asks for a window, on a click of the
//                         user or (with "script") by script alone:
//                         "newwindow URI HANDLED"
//   permission KIND       the page asks for a permission: "permission KIND
//                         STATE" (the state the runtime put)
//   key KIND VK LPARAM    a key pressed in the page: "key VK HANDLED"
//   answer SCRIPT JSON    from now on the page posts JSON whenever the
//                         runtime runs SCRIPT (as the page's own handler):
//                         "answer SCRIPT"
//   dialog KIND MESSAGE DEFAULT  the page opens a script dialog of KIND
//                         (alert 0, confirm 1, prompt 2, leaving the page
//                         3): "dialog KIND"; the runtime's answer follows as
//                         its calls (Accept, put_ResultText, the deferral's
//                         Complete)
// Besides, the document of every navigation is requested as the engine
// does ("served" line), every post to the page is "posted JSON", and the
// end of the process records "exit LIVE HELD": the engine objects alive and
// the references held on the runtime's objects.

struct TPlayer {
    // Commands is the path of the command file. Offset and Partial let each read start where the
    // last one stopped, so a line is run only once even when it arrives across two reads.
    std::wstring Commands;
    std::uint64_t Offset = 0; // bytes of the command file taken
    std::string Partial;      // an incomplete last line
    // Script and JSON pairs from "answer" commands, in the order they were given.
    std::vector<std::pair<std::string, std::string>> Answers;
    // Stops PlayCommands from running inside itself when a command runs a nested loop that fires
    // the timer.
    bool Running = false;
};

TPlayer& Player()
{
    static TPlayer player;
    return player;
}

bool Playing()
{
    // An open log is the sign that a page is being played.
    return State().Log != INVALID_HANDLE_VALUE;
}

void StartPlaying()
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TWK_TEST_ENGINE_DIR", folder, MAX_PATH);
    // Nothing is played when the variable is missing, when its value does not fit the buffer, or
    // when an earlier environment already started playing.
    if (length == 0 || length >= MAX_PATH || Playing())
        return;
    // Example: the folder C:\t and process 1234 give C:\t\engine-1234.log and
    // C:\t\engine-1234.commands.
    const std::wstring base = std::wstring(folder) + L"\\engine-" + std::to_wstring(GetCurrentProcessId());
    State().Log =
        CreateFileW((base + L".log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Player().Commands = base + L".commands";
    // The timer belongs to the queue window, so QueueProc reads the command file every 50 ms on
    // the engine's thread.
    SetTimer(QueueWindow(), CommandTimer, CommandPollMs, nullptr);
}

std::string Hex(const std::string& bytes)
{
    // Two lowercase digits per byte, high half first: the letter A and a line feed give "410a".
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        text += Digits[c >> 4];
        text += Digits[c & 15];
    }
    return text;
}

void RecordServed(const std::string& uri, const TServedResource& served)
{
    // One line per resource: "unserved URI" when no response was put, otherwise the status,
    // reason, headers and body in hex.
    if (!served.Answered) {
        State().Record({"unserved", uri});
        return;
    }
    State().Record(
        {"served", uri, std::to_string(served.StatusCode), served.ReasonPhrase, served.Headers, Hex(served.Body)});
}

void RequestPlayedDocument(const std::string& uri)
{
    // This runs after the navigation's events, in the same queued work, and only while playing.
    // The document is requested in the document context, so only filters of that context or of
    // context zero let it through.
    constexpr int DocumentContext = 1;
    if (Playing())
        RecordServed(uri, TheEngine.RequestResource(uri, DocumentContext, {}));
}

void AnswerPlayedScript(const std::string& script)
{
    if (!Playing())
        return;
    // Every answer registered for exactly this script is queued, so a script registered twice
    // posts twice. The page source is read when the post runs.
    for (const auto& [asked, json] : Player().Answers)
        if (asked == script)
            Later([json] {
                if (TWebView* view = CurrentWebView())
                    TheEngine.PostFromPage(view->Source, json);
            });
}

std::vector<std::string> FieldsOf(const std::string& line)
{
    // Splits at each tab and keeps empty fields: "a<tab><tab>b" gives a, an empty field and b, and
    // a line without tabs gives one field. Fields are not unescaped.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The complete lines appended to the command file since the last read.
std::vector<std::string> NewCommandLines()
{
    TPlayer& player = Player();
    std::vector<std::string> lines;
    // The file is opened anew on each tick and shared with its writer. A command file that does
    // not exist yet yields no lines and leaves Offset as it was.
    HANDLE file =
        CreateFileW(player.Commands.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(player.Offset);
    // Resumes after the bytes already taken, so no line is run twice.
    SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        player.Partial.append(buffer, read);
        player.Offset += read;
    }
    CloseHandle(file);
    // Only text up to a line feed makes a line. A carriage return before the feed is dropped, and
    // the rest stays in Partial for the next read.
    for (std::size_t end; (end = player.Partial.find('\n')) != std::string::npos;) {
        std::string line = player.Partial.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        player.Partial.erase(0, end + 1);
    }
    return lines;
}

using TFields = std::vector<std::string>;

// Field `i` of a command line; empty when the line is shorter.
std::string Field(const TFields& fields, std::size_t i)
{
    return i < fields.size() ? fields[i] : std::string();
}

int NumberField(const TFields& fields, std::size_t i)
{
    // Base 0 reads decimal, hex with 0x, or octal with a leading 0: "0x10" gives 16, and an empty
    // field gives 0.
    return static_cast<int>(std::strtoul(Field(fields, i).c_str(), nullptr, 0));
}

void RequestCommand(const TFields& f)
{
    // The request is raised with no range.
    RecordServed(Field(f, 1), TheEngine.RequestResource(Field(f, 1), NumberField(f, 2), {}));
}

void PostCommand(const TFields& f)
{
    TheEngine.PostFromPage(Field(f, 1), Field(f, 2));
}

void TitleCommand(const TFields& f)
{
    TheEngine.ChangeTitle(Field(f, 1));
}

void NewWindowCommand(const TFields& f)
{
    // The request counts as user-initiated unless the third field is exactly "script", so an
    // absent field counts as a click.
    const bool handled = TheEngine.RequestNewWindow(Field(f, 1), Field(f, 2) != "script").Handled;
    State().Record({"newwindow", Field(f, 1), std::to_string(handled)});
}

void PermissionCommand(const TFields& f)
{
    const int state = TheEngine.RequestPermission(NumberField(f, 1));
    State().Record({"permission", Field(f, 1), std::to_string(state)});
}

void KeyCommand(const TFields& f)
{
    const bool handled =
        TheEngine.PressAcceleratorKey(NumberField(f, 1), static_cast<unsigned>(NumberField(f, 2)), NumberField(f, 3));
    // Records the virtual key as the command wrote it, not as it was parsed.
    State().Record({"key", Field(f, 2), std::to_string(handled)});
}

void AnswerCommand(const TFields& f)
{
    Player().Answers.emplace_back(Field(f, 1), Field(f, 2));
    State().Record({"answer", Field(f, 1)});
}

void DialogCommand(const TFields& f)
{
    // Recorded first, so the dialog line comes before the calls the runtime makes while it handles
    // the dialog.
    State().Record({"dialog", Field(f, 1)});
    TheEngine.OpenScriptDialog(NumberField(f, 1), Field(f, 2), Field(f, 3));
}

struct TCommand {
    const char* Name;
    void (*Run)(const TFields&);
};

constexpr TCommand Commands[] = {
    {"request", RequestCommand},     {"post", PostCommand}, {"title", TitleCommand},
    {"newwindow", NewWindowCommand}, {"key", KeyCommand},   {"answer", AnswerCommand},
    {"permission", PermissionCommand}, {"dialog", DialogCommand},
};

void RunCommand(const TFields& fields)
{
    for (const TCommand& command : Commands)
        if (fields[0] == command.Name) {
            command.Run(fields);
            return;
        }
    // An unknown name is recorded as a fault and nothing runs.
    State().Fault("the command file holds an unknown command: " + fields[0]);
}

// Runs the commands appended since the last tick, once the browser exists;
// not again while one runs (a command may run a nested message loop).
void PlayCommands()
{
    TPlayer& player = Player();
    // While the browser is not ready nothing is read, so lines written early wait in the file and
    // run on the first tick after it becomes ready.
    if (player.Running || !TheEngine.BrowserReady())
        return;
    player.Running = true;
    // Empty lines are skipped.
    for (const std::string& line : NewCommandLines())
        if (!line.empty())
            RunCommand(FieldsOf(line));
    player.Running = false;
}

void RecordExit()
{
    if (!Playing())
        return;
    State().Record(
        {"exit", std::to_string(State().LiveObjects.load()), std::to_string(State().HeldRuntimeObjects.load())});
    // Exchanging the handle for INVALID_HANDLE_VALUE ends playing, so later records write nothing.
    CloseHandle(std::exchange(State().Log, INVALID_HANDLE_VALUE));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // Records the exit line when the library unloads.
    if (reason == DLL_PROCESS_DETACH)
        RecordExit();
    return TRUE;
}

// ---- the loader's exports ------------------------------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserFolder, PCWSTR userDataFolder, IUnknown* options, IUnknown* handler)
{
    TState& state = State();
    // The thread is set before any check, so this call and every later one are measured against
    // it.
    state.Thread = GetCurrentThreadId();
    // Playing starts before the first call is recorded, so the log holds this call too.
    StartPlaying();
    CheckThread("CreateCoreWebView2EnvironmentWithOptions");
    state.Call(std::string("CreateCoreWebView2EnvironmentWithOptions ") + (browserFolder ? Narrow(browserFolder) : "-") +
               " " + (userDataFolder ? Narrow(userDataFolder) : "-") + (options ? " (options)" : ""));
    state.UserDataFolder = userDataFolder ? userDataFolder : L"";
    // A failing EnvironmentCall returns at once: no completion is queued and the handler is not
    // checked.
    if (FAILED(state.Script.EnvironmentCall))
        return state.Script.EnvironmentCall;
    void* asked = nullptr;
    if (!handler || FAILED(handler->QueryInterface(IidEnvironmentCompleted, &asked))) {
        state.Fault("the environment handler does not answer for its interface");
    } else {
        static_cast<IUnknown*>(asked)->Release();
    }
    auto held = std::make_shared<TRuntimeRef>(handler);
    Later([held] {
        // The completion runs from the loop. On a scripted failure the handler gets a null
        // environment; on success the environment is released after Invoke, so it lives as long as
        // the runtime holds it.
        const HRESULT result = State().Script.EnvironmentCompletion;
        TEnvironment* environment =
            SUCCEEDED(result) ? Make<TEnvironment>(EnvironmentTable(), &IidEnvironment, "ICoreWebView2Environment")
                              : nullptr;
        CallSlot(held->Object, 3, result, environment);
        if (environment)
            ReleaseOf(environment);
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR,
                                                                                                     LPWSTR* version)
{
    // The browser folder argument is ignored.
    State().Call("GetAvailableCoreWebView2BrowserVersionString");
    *version = Allocate("120.0.0.0-test");
    return S_OK;
}

extern "C" __declspec(dllexport) Tarnwick::Test::ITestEngine* __cdecl TwkTestEngine()
{
    // Returns the same object on every call; tests look it up by the name in TestEngineExport.
    return &TheEngine;
}
