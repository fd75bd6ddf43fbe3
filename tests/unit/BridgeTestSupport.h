// Web views for the bridge's unit tests: the bridge only posts replies and
// runs page scripts through its view, so a view without an engine stands in
// for the real one (which WebViewTest and the end-to-end tests drive).
#pragma once

#include <string>
#include <vector>

#include "platform/WebView.h"

namespace Tarnwick::Test {

// A web view that does nothing; tests override what they watch.
class TNullWebView : public Platform::IWebView {
public:
    void* Widget() const override { return nullptr; }
    bool Created() const override { return true; }
    void Navigate(const std::string&) override {}
    void Reload() override {}
    void RunScript(const std::string&, TScriptDone) override {}
    void RunPageScript(const std::string&) override {}
    void PostJson(std::string) override {}
    bool DocumentHasBridge() const override { return true; }
    void Focus() override {}
    void AddDocumentScript(const std::string&) override {}
    void SetZoomControlEnabled(bool) override {}
    void SetInspectorEnabled(bool) override {}
    void SetContextMenuEnabled(bool) override {}
    double Zoom() const override { return 1.0; }
    void SetZoom(double) override {}
    void SetScriptDialogTitle(const std::string&) override {}
};

// Keeps every posted reply and ignores the rest of what the bridge asks.
class TReplyRecorder : public TNullWebView {
public:
    void PostJson(std::string json) override { Replies.push_back(json); }

    std::vector<std::string> Replies;
};

} // namespace Tarnwick::Test
