// The password prompt's steps against a dialog that replays what a user
// types (the toolkit's dialog needs a display; the prompt's steps do not).
#include "runtime/RequirePasswordForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

using namespace Tarnwick;
using Platform::IPasswordDialog;
using Runtime::TRequirePasswordForm;

namespace {

// What a closed window gives back: neither of the prompt's own results.
constexpr int WindowClosed = -4;

// Each entry of Keys is the edit box's text after one key; the run ends when
// the prompt ends it, or with the window closed once the keys run out.
class TReplayDialog final : public IPasswordDialog {
public:
    std::vector<std::string> Keys;
    int ClosedWith = WindowClosed;
    std::string Caption;
    std::size_t KeysUsed = 0;
    int Ended = 0;

    void SetCaption(const std::string& caption) override { Caption = caption; }
    std::string TypedText() const override { return FText; }
    void EndModal(int modalResult) override { Ended = modalResult; }
    int RunModal() override
    {
        for (const std::string& text : Keys) {
            FText = text;
            ++KeysUsed;
            OnKeyUp();
            if (Ended)
                return Ended;
        }
        return ClosedWith;
    }

private:
    std::string FText;
};

struct TPromptCase {
    const char* What;
    std::string Password;
    std::vector<std::string> Keys;
    int ClosedWith;
    int Result;
    std::size_t KeysUsed;
};

TEST(RequirePasswordForm, OpensTheMomentTheWholeTextIsThePasswordElseCancels)
{
    const int Ok = Platform::mrOk;
    const int Cancel = Platform::mrCancel;
    const std::vector<TPromptCase> Cases = {
        {"typed letter by letter", "Ab1", {"A", "Ab", "Ab1"}, WindowClosed, Ok, 3},
        {"keys after the match are not read", "Ab1", {"A", "Ab", "Ab1", "Ab1x"}, WindowClosed, Ok, 3},
        {"letter case counts", "Ab1", {"a", "ab", "ab1"}, WindowClosed, Cancel, 3},
        {"a text that only contains it", "Ab1", {"xAb1", "xAb1 "}, WindowClosed, Cancel, 2},
        {"white space counts", "a b", {"a", "ab"}, WindowClosed, Cancel, 2},
        {"corrected after a mistake", "Ab1", {"A", "Ax", "A", "Ab", "Ab1"}, WindowClosed, Ok, 5},
        {"closed without typing", "Ab1", {}, WindowClosed, Cancel, 0},
        {"closed with any other number", "Ab1", {"A"}, 7, Cancel, 1},
    };
    for (const TPromptCase& c : Cases) {
        auto owned = std::make_unique<TReplayDialog>();
        TReplayDialog& dialog = *owned;
        dialog.Keys = c.Keys;
        dialog.ClosedWith = c.ClosedWith;
        TRequirePasswordForm form(std::move(owned));
        form.SetCaption("Notes");
        form.SetPassword(c.Password);
        EXPECT_EQ(form.ShowModal(), c.Result) << c.What;
        EXPECT_EQ(dialog.KeysUsed, c.KeysUsed) << c.What;
        EXPECT_EQ(dialog.Caption, "Notes") << c.What;
    }
}

} // namespace
