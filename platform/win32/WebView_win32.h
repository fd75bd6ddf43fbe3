// The web view on WebView2 as the rest of the Windows layer sees it, beyond
// platform/WebView.h: its creation state and last result code, the window
// the engine draws into, and how the layer takes errors raised inside the
// engine's callbacks and asks a window for its shortcuts.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

// <windows.h> first, as everywhere in the Windows layer.
#include <windows.h>

#include "platform/WebView.h"

namespace Tarnwick::WebView2 {

// Receives an exception raised inside a callback of the engine (none may
// cross into the engine). Without one, the error is shown in a message box
// and the program goes on.
using TCallbackErrorHandler = std::function<void(std::exception_ptr)>;
void SetCallbackErrorHandler(TCallbackErrorHandler handler);

// The shortcut test of a top-level window: a key pressed while the page has
// the focus is sent to the window that contains the view as this registered
// message, lParam pointing to the key message (a MSG whose message is
// WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP). A window that ran the
// key as one of its shortcuts answers non-zero, and the page never sees the
// key; DefWindowProc answers 0.
UINT ShortCutMessage();

} // namespace Tarnwick::WebView2

namespace Tarnwick::Platform {

enum class TWebViewState { Creating, Created, Failed };
// The view: a host window holding the engine's window and, below it, a
// progress marquee. Creation starts from the message loop once the view is
// constructed. A view that cannot be made is reported to OnCreated only:
// nothing is shown, and the marquee keeps running.
class TWebView final : public IWebView {
public:
    explicit TWebView(TEngineOptions options);
    ~TWebView() override;
    TWebView(const TWebView&) = delete;
    TWebView& operator=(const TWebView&) = delete;

    void* Widget() const override;
    bool Created() const override;
    void Navigate(const std::string& url) override;
    void Reload() override;
    void RunScript(const std::string& script, TScriptDone done = {}) override;
    void RunPageScript(const std::string& script) override;
    void PostJson(std::string json) override;
    bool DocumentHasBridge() const override;
    void Focus() override;
    void AddDocumentScript(const std::string& script) override;
    void SetZoomControlEnabled(bool value) override;
    void SetInspectorEnabled(bool value) override;
    void SetContextMenuEnabled(bool value) override;
    double Zoom() const override;
    void SetZoom(double factor) override;
    void SetScriptDialogTitle(const std::string& title) override;

    // Creating until the controller's completion; an environment that could
    // not be made (no loader library, say) leaves it Creating.
    TWebViewState State() const;
    // The result of the engine call made last.
    HRESULT LastErrorCode() const;
    // The window the engine's controller draws into (a child of Widget()).
    HWND EngineWindow() const;
    // Whether the progress marquee still runs.
    bool MarqueeShown() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Tarnwick::Platform
