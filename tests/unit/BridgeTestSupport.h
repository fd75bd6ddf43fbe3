// A bridge host for unit tests that keeps every posted reply and ignores the
// rest of what the bridge asks of the browser view.
#pragma once

#include <string>
#include <vector>

#include "shared/bridge/BridgeHost.h"

namespace Tarnwick::Test {

class TReplyRecorder : public Shared::IBridgeHost {
public:
    void PostWebMessageAsJson(const std::string& json) override { Replies.push_back(json); }
    void ExecuteScript(const std::string&) override {}
    void ShowRuntimeOnlyMessage(const std::string&) override {}
    void FocusBrowserHost() override {}

    std::vector<std::string> Replies;
};

} // namespace Tarnwick::Test
