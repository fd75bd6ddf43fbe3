// A loader library for the end-to-end tests. Built twice: one reports an
// installed web engine and creates none (the runtime passes its engine check
// and opens its main window, whose web view then fails to start); the other,
// with TWK_ENGINE_MISSING, answers as the loader does on a system without
// the engine.
#include <windows.h>

#include <objbase.h>

#include <cstring>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* versionInfo)
{
    static const wchar_t version[] = L"120.0.0.0";
    if (!versionInfo)
        return E_POINTER;
#ifdef TWK_ENGINE_MISSING
    *versionInfo = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
#endif
    *versionInfo = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof version));
    if (!*versionInfo)
        return E_OUTOFMEMORY;
    std::memcpy(*versionInfo, version, sizeof version);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*)
{
    return E_NOTIMPL;
}
