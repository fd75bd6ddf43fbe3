// The call context of the script bridge: argument readers and replies.

#include "shared/bridge/BridgeCall.h"

#include "platform/WebView.h"
#include "shared/settings/IniFile.h"
#include "shared/text/StrUtils.h"
#include "shared/text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace Tarnwick::Shared {

namespace {

// Only a literal "0x" or "0X" at the very start counts, and text shorter than two characters gives
// false; BridgeStrToInt calls this after any sign.
bool StartsWithHexPrefix(std::string_view Text)
{
    return Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
}

// The member Name of the object Data, or nullptr. The first of repeated
// members counts.
const TJsonValue* FindMember(const TJsonValue& Data, std::string_view Name)
{
    // A data member that is not an object is a message fault, so the page gets a failure reply
    // rather than an empty read.
    if (!Data.IsObject())
        throw EBridgeMessageError("The call's data is not an object");
    // This is a linear scan that stops at the first match. Names are compared by their stored
    // length, so a name holding a NUL is compared in full.
    const auto Found = std::find_if(Data.MemberBegin(), Data.MemberEnd(), [Name](const auto& Member) {
        return std::string_view(Member.name.GetString(), Member.name.GetStringLength()) == Name;
    });
    return Found == Data.MemberEnd() ? nullptr : &Found->value;
}

// What makes a string of a parsed message no valid Unicode text, or nothing
// when it is. The parse turns a lone surrogate into the three bytes of its
// code point (ED A0 80 to ED BF BF), which UTF-8 does not allow.
std::optional<std::string_view> InvalidTextReason(std::string_view Text)
{
    // Bytes below 0x80 are one-byte characters and are skipped without decoding; any other byte
    // starts a sequence that Utf8::DecodeAt has to accept.
    for (std::size_t Pos = 0; Pos < Text.size();) {
        if (static_cast<unsigned char>(Text[Pos]) < 0x80) {
            ++Pos;
            continue;
        }
        const Utf8::TDecodedChar Char = Utf8::DecodeAt(Text, Pos);
        if (!Char.Valid) {
            // A lead byte ED followed by A0 or higher encodes U+D800 to U+DFFF. For example, ED A0
            // 80 is reported as a lone surrogate, while C0 80 is reported as a sequence that is
            // not UTF-8.
            const bool Surrogate = static_cast<unsigned char>(Text[Pos]) == 0xED && Pos + 1 < Text.size() &&
                                   static_cast<unsigned char>(Text[Pos + 1]) >= 0xA0;
            return Surrogate ? "a lone surrogate" : "a byte sequence that is no UTF-8";
        }
        Pos += Char.Length;
    }
    return std::nullopt;
}

std::string MemberFault(std::string_view Name, std::string_view Problem)
{
    return "The member " + std::string(Name) + " " + std::string(Problem);
}

} // namespace

// Parsed messages hold numbers as strings, so a number gives its text as written.
std::optional<std::string> ReadTextArg(const TJsonValue& Data, std::string_view Name)
{
    const std::optional<std::string_view> Text = ReadTextView(Data, Name);
    return Text ? std::optional<std::string>(*Text) : std::nullopt;
}

std::optional<std::string_view> ReadTextView(const TJsonValue& Data, std::string_view Name)
{
    const TJsonValue* Value = FindMember(Data, Name);
    // An absent member and a null member both give nothing, so the callers' defaults treat them
    // alike.
    if (Value == nullptr || Value->IsNull())
        return std::nullopt;
    // A boolean gives the static words from JsonBool, so the returned view does not depend on the
    // message.
    if (Value->IsBool())
        return JsonBool(Value->GetBool());
    // Numbers reach the next line as strings because of the parse flags; objects and arrays stop
    // here.
    if (!Value->IsString())
        throw EBridgeMessageError(MemberFault(Name, "holds no text"));
    const std::string_view Text(Value->GetString(), Value->GetStringLength());
    if (const std::optional<std::string_view> Reason = InvalidTextReason(Text))
        throw EBridgeMessageError(
            MemberFault(Name, "holds text that is not valid Unicode (" + std::string(*Reason) + ")"));
    return Text;
}

std::optional<std::string> ReadPathTextArg(const TJsonValue& Data, std::string_view Name)
{
    std::optional<std::string> Text = ReadTextArg(Data, Name);
    // This check runs on text that has already passed the Unicode check, so the NUL error is
    // raised only for well-formed text.
    if (Text && Text->find('\0') != std::string::npos)
        throw EBridgeMessageError(MemberFault(Name, "holds a NUL character, which no path or argument can hold"));
    return Text;
}

std::string_view JsonBool(bool Value)
{
    return Value ? "true" : "false";
}

std::string BridgeReplyHead(std::string_view Uuid, bool Success, std::size_t ResultSize)
{
    constexpr std::string_view Start = "{\"uuid\": \"", Middle = "\", \"success\": ", Before = ", \"result\": ";
    std::string Reply;
    // The reserve uses the length of "false" (five) as the longer word. It counts the Uuid before
    // escaping, so an escaped Uuid may still grow the buffer. The final 1 is for the closing
    // brace.
    Reply.reserve(Start.size() + Uuid.size() + Middle.size() + JsonBool(false).size() + Before.size() + ResultSize + 1);
    Reply += Start;
    // Full escaping keeps a quote or backslash in a page-chosen Uuid inside the JSON string.
    TStrUtils::AppendJsonStringContent(Reply, Uuid, TJsonEscaping::Full);
    Reply += Middle;
    Reply += JsonBool(Success);
    Reply += Before;
    return Reply;
}

std::string BridgeReplyText(std::string_view Uuid, bool Success, std::string_view Result)
{
    std::string Reply = BridgeReplyHead(Uuid, Success, Result.size());
    Reply += Result;
    Reply += '}';
    return Reply;
}

std::string JsonStringArray(const std::vector<std::string>& Items)
{
    std::string Result = "[";
    for (const std::string& Item : Items) {
        // A size above one means an item follows the opening "[". So for {a, b} the comma goes
        // only before b, giving ["a","b"].
        if (Result.size() > 1)
            Result += ',';
        Result += TStrUtils::StringToJsonString(Item);
    }
    return Result + "]";
}

std::optional<std::int32_t> BridgeStrToInt(std::string_view Text)
{
    // When the text is all blanks, find_first_not_of gives npos; std::min clamps it to the size,
    // so everything is removed instead of overrunning.
    Text.remove_prefix(std::min(Text.find_first_not_of(' '), Text.size()));
    std::string Number(Text);
    const std::size_t SignLength = !Number.empty() && (Number[0] == '-' || Number[0] == '+') ? 1 : 0;
    // The "0x" after an optional sign becomes "$" so that TryStrToInt32 sees the "$" hexadecimal
    // form. For example, "-0x1F" becomes "-$1F", and "0x" alone becomes "$".
    if (StartsWithHexPrefix(std::string_view(Number).substr(SignLength)))
        Number.replace(SignLength, 2, "$");
    std::int32_t Value = 0;
    if (!TryStrToInt32(Number, Value))
        return std::nullopt;
    return Value;
}

std::string ReadStringArg(const TJsonValue& Data, std::string_view Name, std::string_view Default)
{
    std::optional<std::string> Text = ReadTextArg(Data, Name);
    return Text ? std::move(*Text) : std::string(Default);
}

bool ReadBoolArg(const TJsonValue& Data, std::string_view Name, bool Default)
{
    const std::optional<std::string> Text = ReadTextArg(Data, Name);
    if (!Text)
        return Default;
    // The two words are checked before any number. So "true" gives true, "0" gives false, "0x10"
    // gives true, and "yes" falls through to Default.
    if (*Text == JsonBool(true) || *Text == JsonBool(false))
        return *Text == JsonBool(true);
    const std::optional<std::int32_t> Number = BridgeStrToInt(*Text);
    return Number ? *Number != 0 : Default;
}

void LogBridgeFailure(std::string_view Method, std::string_view What) noexcept
{
    // The %.*s format with an explicit length is used because a string_view need not end with a
    // NUL.
    std::fprintf(stderr, "twk bridge: %.*s failed: %.*s\n", static_cast<int>(Method.size()), Method.data(),
                 static_cast<int>(What.size()), What.data());
    std::fflush(stderr);
}

// FMembers and FData are held by reference, so the function table row and the parsed message must
// outlive the call.
TBridgeCall::TBridgeCall(std::string_view Method, const TBridgeMembers& Members, std::string Uuid,
                         const TJsonValue& Data, std::shared_ptr<const TBridgeChannel> Channel)
    : FMethod(Method), FMembers(Members), FUuid(std::move(Uuid)), FData(Data), FChannel(std::move(Channel))
{
}

const TJsonValue& TBridgeCall::Data(std::string_view Name) const
{
    // An empty Name is refused first, so it can never match an unused empty slot of the members
    // array. On success, the whole data object is returned, not the member.
    if (Name.empty() || std::find(FMembers.begin(), FMembers.end(), Name) == FMembers.end())
        throw std::logic_error("reads the member " + std::string(Name) + ", which the function table does not list");
    return FData;
}

std::string TBridgeCall::ReadStringArg(std::string_view Name, std::string_view Default) const
{
    return Shared::ReadStringArg(Data(Name), Name, Default);
}

std::string TBridgeCall::ReadPathArg(std::string_view Name, std::string_view Default) const
{
    std::optional<std::string> Text = ReadPathTextArg(Data(Name), Name);
    return Text ? std::move(*Text) : std::string(Default);
}

std::string_view TBridgeCall::ReadTextView(std::string_view Name, std::string_view Default) const
{
    // When the member is absent or null, the caller's Default view is returned as it is.
    return Shared::ReadTextView(Data(Name), Name).value_or(Default);
}

bool TBridgeCall::ReadBoolArg(std::string_view Name, bool Default) const
{
    return Shared::ReadBoolArg(Data(Name), Name, Default);
}

void TBridgeCall::MarkAnswered()
{
    // This is the single answered flag that every reply helper goes through, so any second answer
    // throws here.
    if (FAnswered)
        throw std::logic_error("answers a call that was already answered");
    FAnswered = true;
}

void TBridgeCall::PostReply(bool Success, std::string_view Result)
{
    // The call is marked before posting, so it counts as answered even when there is no view or
    // PostJson throws.
    MarkAnswered();
    if (FChannel && FChannel->View != nullptr)
        FChannel->View->PostJson(BridgeReplyText(FUuid, Success, Result));
}

void TBridgeCall::PostSuccess(std::string_view Result)
{
    PostReply(true, Result);
}

void TBridgeCall::PostSuccessWritten(const std::function<void(std::string& Reply)>& WriteResult)
{
    // The call is marked first so that a missing view still settles the answer; WriteResult then
    // does not run at all.
    MarkAnswered();
    if (!FChannel || FChannel->View == nullptr)
        return;
    // The result's size is unknown here, so no room beyond the head is reserved.
    std::string Reply = BridgeReplyHead(FUuid, true, 0);
    WriteResult(Reply);
    Reply += '}';
    FChannel->View->PostJson(std::move(Reply));
}

void TBridgeCall::PostFailure(std::string_view Result)
{
    PostReply(false, Result);
}

void TBridgeCall::NoReply()
{
    MarkAnswered();
}

TBridgeDeferredReply TBridgeCall::Defer()
{
    MarkAnswered();
    // The constructor turns the shared channel into a weak_ptr, so a pending reply does not keep
    // the channel alive.
    return TBridgeDeferredReply(FMethod, FUuid, FChannel);
}

TBridgeDeferredReply::TBridgeDeferredReply(std::string_view Method, std::string Uuid,
                                           std::weak_ptr<const TBridgeChannel> Channel)
    : FMethod(Method), FUuid(std::move(Uuid)), FChannel(std::move(Channel))
{
}

void TBridgeDeferredReply::PostReply(bool Success, std::string_view Result) noexcept
{
    // Taken, so that a second post finds nothing.
    const std::shared_ptr<const TBridgeChannel> Channel = std::exchange(FChannel, {}).lock();
    if (!Channel || Channel->View == nullptr)
        return;
    // Exceptions are caught and logged here because the function is noexcept and may run after the
    // handler's own error handling is gone.
    try {
        Channel->View->PostJson(BridgeReplyText(FUuid, Success, Result));
    } catch (const std::exception& Error) {
        LogBridgeFailure(FMethod, Error.what());
    } catch (...) {
        LogBridgeFailure(FMethod, "unknown error");
    }
}

void TBridgeDeferredReply::PostSuccess(std::string_view Result) noexcept
{
    PostReply(true, Result);
}

void TBridgeDeferredReply::PostFailure(std::string_view Result) noexcept
{
    PostReply(false, Result);
}

void AnswerWhenEnded(TBridgeCall& Call, const std::function<void(TOperationEnded)>& Start)
{
    // The deferred reply is move-only, but the std::function holding Ended must be copyable.
    // Sharing the reply through a shared_ptr satisfies this, and all copies post at most once.
    auto Reply = std::make_shared<TBridgeDeferredReply>(Call.Defer());
    const auto Ended = [Reply](const std::string& Failure) {
        // An empty failure text means success and gives true; any other text is sent as a JSON
        // string failure.
        if (Failure.empty())
            Reply->PostSuccess(JsonBool(true));
        else
            Reply->PostFailure(TStrUtils::StringToJsonString(Failure));
    };
    // If Start has already reported its end before throwing, calling Ended again posts nothing,
    // because the channel was taken by the first post.
    try {
        Start(Ended);
    } catch (const std::runtime_error& Error) {
        Ended(Error.what());
    }
}

} // namespace Tarnwick::Shared
