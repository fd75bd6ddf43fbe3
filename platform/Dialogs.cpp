// The message dialog's buttons as every toolkit lays them out: their fixed
// order, modal results and default captions ("&" before the access key).
#include "platform/Dialogs.h"

#include <algorithm>
#include <array>

namespace Tarnwick::Platform {
namespace {

struct TButtonInfo {
    TMsgDlgBtn Button;
    int Result;
    const char* Caption;
};

// Every button in layout order, with its result and caption.
constexpr std::array<TButtonInfo, 12> ButtonTable{{
    {TMsgDlgBtn::mbYes, mrYes, "&Yes"},
    {TMsgDlgBtn::mbNo, mrNo, "&No"},
    {TMsgDlgBtn::mbOK, mrOk, "OK"},
    {TMsgDlgBtn::mbCancel, mrCancel, "Cancel"},
    {TMsgDlgBtn::mbAbort, mrAbort, "&Abort"},
    {TMsgDlgBtn::mbRetry, mrRetry, "&Retry"},
    {TMsgDlgBtn::mbIgnore, mrIgnore, "&Ignore"},
    {TMsgDlgBtn::mbAll, mrAll, "&All"},
    {TMsgDlgBtn::mbNoToAll, mrNoToAll, "N&o to All"},
    {TMsgDlgBtn::mbYesToAll, mrYesToAll, "Yes to &All"},
    {TMsgDlgBtn::mbHelp, mrHelp, "&Help"},
    {TMsgDlgBtn::mbClose, mrClose, "&Close"},
}};

const TButtonInfo& InfoOf(TMsgDlgBtn button)
{
    return ButtonTable[static_cast<std::size_t>(button)];
}

} // namespace

int ModalResultOf(TMsgDlgBtn button)
{
    return InfoOf(button).Result;
}

const char* DefaultCaptionOf(TMsgDlgBtn button)
{
    return InfoOf(button).Caption;
}

std::vector<TDialogButton> LaidOutButtons(std::initializer_list<TMsgDlgBtn> Buttons,
                                          const std::vector<std::string>& ButtonCaptions)
{
    std::vector<TDialogButton> result;
    for (const TButtonInfo& info : ButtonTable) {
        if (std::find(Buttons.begin(), Buttons.end(), info.Button) == Buttons.end())
            continue;
        const std::size_t index = result.size();
        const bool replaced = index < ButtonCaptions.size();
        result.push_back({info.Result, replaced ? ButtonCaptions[index] : std::string(info.Caption), replaced});
    }
    return result;
}

} // namespace Tarnwick::Platform
