/*
 * Helpers that bridge handlers use to read a required path member, resolve it against the app
 * folder and answer the call. RequiredPathText posts the "Missing" failure itself. Callers that
 * get nothing back must return without posting again.
 */
#include "shared/bridge/PathArgs.h"

#include "shared/bridge/BridgeServices.h"
#include "shared/system/PageFiles.h"
#include "shared/text/StrUtils.h"

namespace Tarnwick::Shared::Bridge {

std::string MissingMemberFailure(std::string_view Member)
{
    return TStrUtils::StringToJsonString("Missing " + std::string(Member));
}

std::optional<std::string> RequiredPathText(TBridgeCall& Call, std::string_view Member)
{
    std::string Text = Call.ReadPathArg(Member, "");
    // An absent member reads as the default "", so absent and empty both fail here.
    if (Text.empty()) {
        Call.PostFailure(MissingMemberFailure(Member));
        return std::nullopt;
    }
    return Text;
}

std::string ResolveInAppFolder(const TBridgeApp& App, std::string_view Path)
{
    // The app folder gets exactly one trailing delimiter before ResolvePagePath combines it with
    // the page's path.
    return ResolvePagePath(WithOneTrailingDelimiter(App.AppFolder), Path);
}

std::optional<std::string> RequiredPath(TBridgeCall& Call, const TBridgeApp& App, std::string_view Member)
{
    const std::optional<std::string> Path = RequiredPathText(Call, Member);
    if (!Path)
        return std::nullopt;
    return ResolveInAppFolder(App, *Path);
}

void AnswerForPath(TBridgeCall& Call, const TBridgeApp& App, std::string_view Member,
                   bool (*Operation)(const std::string&))
{
    // With no path the failure is already posted, so this handler sends nothing more.
    if (const std::optional<std::string> Path = RequiredPath(Call, App, Member))
        Call.PostSuccess(JsonBool(Operation(*Path)));
}

void PostErrorFailure(TBridgeCall& Call, const std::exception& Error)
{
    Call.PostFailure(TStrUtils::StringToJsonString(Error.what()));
}

} // namespace Tarnwick::Shared::Bridge
