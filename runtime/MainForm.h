#pragma once

#include <memory>

#include "platform/gtk/Form.h"

namespace Tarnwick::Runtime {

struct TStartupState;

// The app's one main window; closing it ends the message loop.
class TMainForm : public Platform::TForm {
public:
    explicit TMainForm(const TStartupState& startup);
    void Show();
};

} // namespace Tarnwick::Runtime
