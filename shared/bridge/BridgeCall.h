// One call of the page while it is being served: its identifier, the
// argument readers over its "data" object and the reply helpers. A handler
// gets it together with the one service it uses (BridgeServices.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/text/Json.h"

namespace Tarnwick::Platform {
class IWebView;
}

namespace Tarnwick::Shared {

// The way replies reach the page: the web view the module is attached to.
// Shared with replies posted after their handler has returned, which find it
// empty once the module is gone.
struct TBridgeChannel {
    Platform::IWebView* View = nullptr;
};

// A message or an argument the bridge cannot use; what() names the member
// and the problem. Raised by an argument reader, it ends the call with a
// failure reply carrying what() (RunBridgeHandler); raised while the message
// itself is read, it ends it without a reply. The runtime keeps serving.
class EBridgeMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The names of the members of "data" a call reads, in the order it reads
// them; unused places are empty.
using TBridgeMembers = std::array<std::string_view, 4>;

// The JSON text true or false.
std::string_view JsonBool(bool Value);

// A JSON array of the items as JSON strings, separated by "," with no blank.
std::string JsonStringArray(const std::vector<std::string>& Items);

// {"uuid": "<Uuid>", "success": <true|false>, "result": <Result>}. Uuid is
// inserted as JSON string content (escaped), so that an identifier chosen by
// the page can never break the reply; Result is a JSON text.
std::string BridgeReplyText(std::string_view Uuid, bool Success, std::string_view Result);
// The reply up to its result, with room reserved for ResultSize more bytes
// and the closing brace.
std::string BridgeReplyHead(std::string_view Uuid, bool Success, std::size_t ResultSize);

// The argument readers of all handlers. Data is the "data" object of a
// message parsed with BridgeJsonParseFlags (numbers held as their text). An
// absent member and a member holding null give Default alike; an object or
// array, and a string that is not valid Unicode (a lone surrogate the page
// sent, see ParseBridgeJsonText), raise EBridgeMessageError naming the member.
//
// Text, or nothing for an absent or null member: a string gives its value, a number its text as written in the
// message, true and false the words "true" and "false".
std::optional<std::string> ReadTextArg(const TJsonValue& Data, std::string_view Name);
// ReadTextArg as a view into Data's message (or of static text), valid as
// long as the message is: a large argument is not copied.
std::optional<std::string_view> ReadTextView(const TJsonValue& Data, std::string_view Name);
// Text the system is handed as a path or a program argument: ReadTextArg,
// and a NUL character, which would end the text early there, raises
// EBridgeMessageError naming the member.
std::optional<std::string> ReadPathTextArg(const TJsonValue& Data, std::string_view Name);
// Text with a default for an absent or null member.
std::string ReadStringArg(const TJsonValue& Data, std::string_view Name, std::string_view Default);
// Boolean: true and false give their value. A string or a number (the two
// read alike, as text) gives true for "true", false for "false", and for a
// whole number in the function-number form (decimal, "$" or "0x"
// hexadecimal) whether it is non-zero; any other text gives Default.
bool ReadBoolArg(const TJsonValue& Data, std::string_view Name, bool Default);

// The bridge's whole-number rule: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$" or "0x"; the value
// must fit a signed 32-bit integer (hexadecimal: a 32-bit pattern).
std::optional<std::int32_t> BridgeStrToInt(std::string_view Text);

// The reply of a call whose work ends after its handler has returned (a
// command whose output is awaited): posted once, later, on the
// user-interface thread. Nothing is posted once the module is gone, and a
// host that fails is logged like a failing handler.
class TBridgeDeferredReply {
public:
    TBridgeDeferredReply(std::string_view Method, std::string Uuid, std::weak_ptr<const TBridgeChannel> Channel);
    TBridgeDeferredReply(TBridgeDeferredReply&&) noexcept = default;
    TBridgeDeferredReply& operator=(TBridgeDeferredReply&&) noexcept = default;

    void PostSuccess(std::string_view Result) noexcept;
    void PostFailure(std::string_view Result) noexcept;

private:
    void PostReply(bool Success, std::string_view Result) noexcept;

    std::string_view FMethod;
    std::string FUuid;
    std::weak_ptr<const TBridgeChannel> FChannel;
};

// Writes "twk bridge: <Method> failed: <What>" to standard error.
void LogBridgeFailure(std::string_view Method, std::string_view What) noexcept;

class TBridgeCall;

// What an operation that ends later reports: empty when it succeeded, else
// the failure's text.
using TOperationEnded = std::function<void(std::string Failure)>;

// Answers Call when the operation Start begins reports its end: true, or
// the failure's text as a failure. A runtime error Start throws answers at
// once the same way; other calls are answered meanwhile.
void AnswerWhenEnded(TBridgeCall& Call, const std::function<void(TOperationEnded)>& Start);

class TBridgeCall {
public:
    // Method is the page method after "twk." (text of static storage, as in
    // the function table), Members what the table lists for it; replies go
    // to Channel's host, nowhere while it has none.
    TBridgeCall(std::string_view Method, const TBridgeMembers& Members, std::string Uuid, const TJsonValue& Data,
                std::shared_ptr<const TBridgeChannel> Channel);
    TBridgeCall(const TBridgeCall&) = delete;
    TBridgeCall& operator=(const TBridgeCall&) = delete;

    std::string_view Method() const { return FMethod; }
    const std::string& Uuid() const { return FUuid; }

    // The readers above over this call's data. Reading a member the function
    // table does not list for the call is a fault of the handler: it raises
    // std::logic_error, which the dispatcher logs.
    std::string ReadStringArg(std::string_view Name, std::string_view Default) const;
    // ReadTextView with a default for an absent or null member: a view valid
    // until the handler returns.
    std::string_view ReadTextView(std::string_view Name, std::string_view Default) const;
    // ReadPathTextArg with a default for an absent or null member.
    std::string ReadPathArg(std::string_view Name, std::string_view Default) const;
    bool ReadBoolArg(std::string_view Name, bool Default) const;

    // The reply helpers; a call is answered once. PostSuccess and PostFailure
    // post the reply with the given JSON result; NoReply states that the call
    // ends without one (its promise never settles). A second answer raises
    // std::logic_error.
    void PostSuccess(std::string_view Result);
    void PostFailure(std::string_view Result);
    // PostSuccess with a result that WriteResult appends as JSON to the
    // reply's text, which is then handed to the view as it is: a large
    // result is built once, in place. Nothing is written while no view takes
    // replies.
    void PostSuccessWritten(const std::function<void(std::string& Reply)>& WriteResult);
    void NoReply();
    // Answers the call later: the handler returns and the reply is posted
    // through the returned value when the work has ended.
    TBridgeDeferredReply Defer();

    // Whether one of the reply helpers was used.
    bool Answered() const { return FAnswered; }

private:
    void MarkAnswered();
    void PostReply(bool Success, std::string_view Result);
    const TJsonValue& Data(std::string_view Name) const;

    std::string_view FMethod;
    const TBridgeMembers& FMembers;
    std::string FUuid;
    const TJsonValue& FData;
    std::shared_ptr<const TBridgeChannel> FChannel;
    bool FAnswered = false;
};

} // namespace Tarnwick::Shared
