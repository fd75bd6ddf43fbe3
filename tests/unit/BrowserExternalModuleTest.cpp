/*
 * Checks the bridge that turns JSON web messages from a page into calls on a browser-external
 * module and posts their replies back to the view. TFakeHost records every post, page script and
 * runtime-only message as one ordered log of prefixed lines. BridgeTest attaches a module to that
 * host, and Send() clears the log, feeds one message through the handler the module installed, and
 * returns what it caused, so each test compares whole logs. The groups cover id parsing, malformed
 * and oversized messages, reply text, app and runtime-only calls, argument readers, the message
 * head, page event scripts, handler failures and replies posted after the handler.
 */
#include "shared/bridge/BridgeFunctions.h"
#include "shared/bridge/BrowserExternalModule.h"

#include "shared/payload/ZipReader.h"
#include "shared/text/Json.h"
#include "shared/text/StrUtils.h"
#include "unit/BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Tarnwick::Shared::BridgeJsonParseFlags;
using Tarnwick::Shared::EBridgeMessageError;
using Tarnwick::Shared::TBrowserExternalModule;
using Tarnwick::Shared::TJsonDocument;
using Tarnwick::Shared::TJsonValue;
using Tarnwick::Shared::TStrUtils;
using Tarnwick::Shared::TZipReader;
using Tarnwick::Shared::ReadBoolArg;
using Tarnwick::Shared::ReadStringArg;
using Tarnwick::Shared::TBridgeCall;
using Tarnwick::Shared::TBridgeChannel;
using Tarnwick::Shared::TBridgeDeferredReply;
using Tarnwick::Shared::TBridgeMembers;

using TLog = std::vector<std::string>;

// Records everything the bridge asks of the web view, in order.
class TFakeHost : public Tarnwick::Test::TNullWebView {
public:
    // When FailPosts is set it throws instead of logging, so tests can see the bridge report a
    // failing post on standard error and keep serving; otherwise the line gets the same "post "
    // prefix that Post() builds.
    void PostJson(std::string json) override
    {
        if (FailPosts)
            throw std::runtime_error("post failed");
        Log.push_back("post " + json);
    }
    // The "script " prefix keeps page scripts apart from posts in the same ordered log.
    void RunPageScript(const std::string& script) override { Log.push_back("script " + script); }

    // Every request in arrival order, each line prefixed "post ", "script " or "message " (the
    // last added by AttachLogging).
    TLog Log;
    // Read on each post, so a test can turn failures on and off between messages.
    bool FailPosts = false;
};

// Attaches the module to the view, and logs the runtime-only messages it
// shows beside what it asks of the view.
void AttachLogging(TBrowserExternalModule& module, TFakeHost& host)
{
    // Attach comes first so the host's OnMessage handler exists before any message is sent.
    module.Attach(host);
    // The hook captures the host by reference, so the host must outlive the module; writing into
    // the host's log keeps messages in order with posts.
    module.SetOnRuntimeOnlyMessage([&host](const std::string& text) { host.Log.push_back("message " + text); });
}

// Builds exactly the line PostJson logs, so an expected log compares as plain strings.
std::string Post(std::string_view reply)
{
    return "post " + std::string(reply);
}

// The reply to hello (id 10001), whose result is the version text "2025.1"; it is built from Post,
// which is defined above it.
const std::string HelloReply = Post(R"({"uuid": "u1", "success": true, "result": "2025.1"})");

// gtest takes this as the case name, so every name in the tables is a plain identifier without
// spaces.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& caseInfo)
{
    return caseInfo.param.name;
}

// A module serving a recording view; Attach() stands for a packaged app.
class BridgeTest : public testing::Test {
protected:
    // Members are built in declaration order (Archive, Host, Module) before this body runs;
    // destruction in reverse ends Module before Host, which leaves the view without a handler.
    BridgeTest() { AttachLogging(Module, Host); }

    // The module only tests whether an archive is attached.
    void Attach() { Module.SetAppFiles(&Archive); }

    // As the view hands a web message of the page over.
    TLog Send(std::string_view json)
    {
        // Clearing first makes the returned log hold only what this one message caused.
        Host.Log.clear();
        // Goes through the handler the module installed on the view, the same path a real web
        // message takes.
        Host.OnMessage(json);
        return Host.Log;
    }

    // Left empty: only its address is handed to the module.
    TZipReader Archive;
    TFakeHost Host;
    TBrowserExternalModule Module;
};

// ---- Dispatch -------------------------------------------------------------

TEST_F(BridgeTest, HelloAnswersWithTheVersion)
{
    // The id as a JSON number; the reply echoes the uuid and carries the version.
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{HelloReply});
}

// One way of writing the function id and the log it must produce; an empty log means no reply at
// all.
struct IdCase {
    const char* name;
    const char* id; // the member's JSON text
    TLog expected;
};

// Accepted forms are leading blanks, a sign, leading zeros and hex with 0x or $, e.g. 0x2711 =
// 10001 gives hello; "10002" as text reaches the is-runtime call, which answers false with no
// archive. Trailing blanks, fractions, exponents, words, booleans, ids no function has, and values
// past the signed 32-bit range (2147483648, or $100002711, which would give 10001 if cut to 32
// bits) get no reply. With a repeated id the first one is used.
const std::vector<IdCase> IdCases = {
    {"Number", "10001", {HelloReply}},
    {"String", "\"10002\"", {Post(R"({"uuid": "u1", "success": true, "result": false})")}},
    {"LeadingBlanks", "\"  10001\"", {HelloReply}},
    {"PlusSign", "\"+10001\"", {HelloReply}},
    {"LeadingZeros", "\"0010001\"", {HelloReply}},
    {"HexWith0x", "\"0x2711\"", {HelloReply}},
    {"HexWithDollar", "\"$2711\"", {HelloReply}},
    {"FirstOfRepeatedIds", "10001, \"id\": 10002", {HelloReply}},
    {"Fraction", "\"1.5\"", {}},
    {"FractionNumber", "10001.0", {}},
    {"Exponent", "1.0001e4", {}},
    {"Word", "\"abc\"", {}},
    {"Empty", "\"\"", {}},
    {"TrailingBlank", "\"10001 \"", {}},
    {"BlankAfterSign", "\"- 10001\"", {}},
    {"HexPrefixOnly", "\"0x\"", {}},
    {"NotInTable", "99999", {}},
    {"Negative", "-10001", {}},
    {"BeyondInt32", "2147483648", {}},
    {"HexBeyond32Bits", "\"$100002711\"", {}},
    {"Boolean", "true", {}},
};

// Joins the fixture with the case table so each row runs on a fresh module and host.
class BridgeIdTest : public BridgeTest, public testing::WithParamInterface<IdCase> {};

TEST_P(BridgeIdTest, FunctionNumberIsReadByTheIntegerRule)
{
    // The id text is spliced in as written, so a row such as the repeated-id one can add a whole
    // second member.
    const std::string message = R"({"id": )" + std::string(GetParam().id) + R"(, "uuid": "u1", "data": {}})";
    EXPECT_EQ(Send(message), GetParam().expected);
}

// CaseName turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Ids, BridgeIdTest, testing::ValuesIn(IdCases), CaseName<IdCase>);

struct MalformedCase {
    const char* name;
    std::string message;
};

// No message here leads to a call that can be answered: it is no JSON, has trailing text (also
// behind a NUL, so the whole given length is read rather than stopping at the NUL), has a root
// that is no object, or lacks an id or uuid of a usable kind.
const std::vector<MalformedCase> MalformedCases = {
    {"NotJson", "hello"},
    {"Empty", ""},
    {"Truncated", R"({"id": 10001, "uuid": "u1", "data": {})"},
    {"TrailingText", R"({"id": 10001, "uuid": "u1", "data": {}} x)"},
    {"TextBehindNul", std::string(R"({"id": 10001, "uuid": "u1", "data": {}})") + '\0' + "x"},
    {"ArrayRoot", R"([10001, "u1", {}])"},
    {"StringRoot", R"("twk-webbrowser-clicked")"},
    {"NoId", R"({"uuid": "u1", "data": {}})"},
    {"NullId", R"({"id": null, "uuid": "u1", "data": {}})"},
    {"ObjectId", R"({"id": {"n": 10001}, "uuid": "u1", "data": {}})"},
    {"NoUuid", R"({"id": 10001, "data": {}})"},
    {"NullUuid", R"({"id": 10001, "uuid": null, "data": {}})"},
    {"ArrayUuid", R"({"id": 10001, "uuid": ["u1"], "data": {}})"},
};

class BridgeMalformedTest : public BridgeTest, public testing::WithParamInterface<MalformedCase> {};

// The second Send proves a refused message leaves the bridge serving.
TEST_P(BridgeMalformedTest, GetsNoReplyAndLaterMessagesAreServed)
{
    EXPECT_EQ(Send(GetParam().message), TLog{});
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{HelloReply});
}

INSTANTIATE_TEST_SUITE_P(Messages, BridgeMalformedTest, testing::ValuesIn(MalformedCases), CaseName<MalformedCase>);

// A call whose arguments are no object (the page passed none, or a bare
// value) is answered, so that its promise settles; calls that name no
// function, or a runtime-only one outside the runtime, still get none.
TEST_F(BridgeTest, DataThatIsNoObjectIsAnsweredWithAFailure)
{
    // The failure text a call gets when its data member is missing or is no object.
    const std::string failure =
        Post(R"({"uuid": "u1", "success": false, "result": "The call's data is not an object"})");
    // Each row is traced by name so a failing row is identified.
    const struct {
        const char* name;
        std::string message;
        TLog expected;
    } cases[] = {
        {"no data", R"({"id": 10001, "uuid": "u1"})", {failure}},
        {"null data", R"({"id": 30001, "uuid": "u1", "data": null})", {failure}},
        {"array data", R"({"id": 10001, "uuid": "u1", "data": []})", {failure}},
        {"string data", R"({"id": 30001, "uuid": "u1", "data": "a.txt"})", {failure}},
        {"number data", R"({"id": 30001, "uuid": "u1", "data": 5})", {failure}},
        {"unknown function", R"({"id": 99999, "uuid": "u1"})", {}},
        {"runtime-only outside the runtime",
         R"({"id": 60006, "uuid": "u1", "data": null})",
         {"message Calls to twk.window.setTitle() works only at runtime."}},
    };
    // The "unknown function" row shows an unknown id stays silent even without data, and the
    // runtime-only row shows the runtime test comes before the data check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.message), c.expected);
    }
}

// A hello call whose data holds one member nested so that the message
// reaches the given depth (the message object counts as level 1).
std::string HelloNestedTo(std::size_t depth)
{
    // The message object is level 1 and data level 2, so depth - 2 nested arrays follow; e.g.
    // depth 4 gives "x": [[]] with arrays at levels 3 and 4. depth must be at least 2.
    const std::size_t arrays = depth - 2;
    return R"({"id": 10001, "uuid": "u1", "data": {"x": )" + std::string(arrays, '[') + std::string(arrays, ']') +
           "}}";
}

// One hello call of exactly the given length in bytes.
std::string HelloOfSize(std::size_t size)
{
    // The padding fills what head and tail leave of the requested size, so size must be at least
    // their combined length.
    const std::string head = R"({"id": 10001, "uuid": "u1", "data": {"pad": ")";
    const std::string tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// A message beyond the bounds is not parsed; its start still names the call,
// which is answered with a failure stating the bound.
TEST_F(BridgeTest, MessagesBeyondTheBoundsAreAnsweredWithTheBoundAndTheBridgeServesOn)
{
    using Tarnwick::Shared::MaxBridgeMessageSize;
    // Expected failure for messages nested past the bound; the call is still named as hello from
    // the message start.
    const std::string tooDeep = Post(R"({"uuid": "u1", "success": false, "result": "The message of hello nests )"
                                     R"(objects and arrays deeper than the bridge's limit of 64 levels"})");
    // The length in the failure text is the message's own length, here one byte over
    // MaxBridgeMessageSize.
    const std::string tooLarge = Post(R"({"uuid": "u1", "success": false, "result": "The message of hello is )" +
                                      std::to_string(MaxBridgeMessageSize + 1) +
                                      R"x( bytes long, more than the bridge's limit of 67108864 bytes (64 MiB)"})x");
    // The members in another order: the whole text is read for id and uuid.
    std::string dataFirst = HelloOfSize(MaxBridgeMessageSize + 1);
    // Cuts everything before "data" and puts "{" in its place, so the oversized message starts
    // with its data member.
    dataFirst.replace(0, dataFirst.find(R"("data")"), "{");
    // Swaps the closing brace for uuid and a string id, so the ending "}} becomes "}, "uuid":
    // "u1", "id": "10001"}; the length changes, so the expected text uses dataFirst.size().
    dataFirst.replace(dataFirst.size() - 1, 1, R"(, "uuid": "u1", "id": "10001"})");
    const struct {
        const char* name;
        std::string message;
        TLog expected;
    } cases[] = {
        {"at the depth bound", HelloNestedTo(Tarnwick::Shared::MaxBridgeNestingDepth), {HelloReply}},
        {"one level deeper", HelloNestedTo(Tarnwick::Shared::MaxBridgeNestingDepth + 1), {tooDeep}},
        {"200000 levels", HelloNestedTo(200000), {tooDeep}},
        {"200000 unclosed levels",
         [] {
             // 200000 unclosed objects of the five bytes {"a": make 1,000,000 bytes, within the
             // size bound; no id is ever found, so no reply.
             std::string text;
             for (int i = 0; i < 200000; ++i)
                 text += R"({"a":)";
             return text;
         }(),
         {}},
        {"at the size bound", HelloOfSize(MaxBridgeMessageSize), {HelloReply}},
        {"one byte larger", HelloOfSize(MaxBridgeMessageSize + 1), {tooLarge}},
        {"larger, id and uuid last",
         dataFirst,
         {Post(R"({"uuid": "u1", "success": false, "result": "The message )"
               R"(of hello is )" +
               std::to_string(dataFirst.size()) +
               R"( bytes long, more than the bridge's limit of 67108864 )"
               R"x(bytes (64 MiB)"})x")}},
        {"larger, without uuid",
         [] {
             // Renaming the member leaves the oversized message with no uuid, so there is nothing
             // to address a reply to.
             std::string text = HelloOfSize(MaxBridgeMessageSize + 1);
             return text.replace(text.find("uuid"), 4, "uuiD");
         }(),
         {}},
        {"larger, unknown function",
         [] {
             // An oversized message whose id names no function gets no reply, as a small one
             // would.
             std::string text = HelloOfSize(MaxBridgeMessageSize + 1);
             return text.replace(text.find("10001"), 5, "99999");
         }(),
         {}},
    };
    // After every row, a plain hello must still be answered, so no bound or failure leaves the
    // bridge stuck.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.message), c.expected);
        EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{HelloReply});
    }
}

TEST_F(BridgeTest, FailingHostDoesNotStopTheBridge)
{
    // The first hello's post throws inside the host.
    Host.FailPosts = true;
    // The failure goes to standard error as one line in the form "twk bridge: <method> failed:
    // <what>".
    testing::internal::CaptureStderr();
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "twk bridge: hello failed: post failed\n");
    // With posts working again the next message is served normally.
    Host.FailPosts = false;
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{HelloReply});
}

// ---- Replies --------------------------------------------------------------

TEST_F(BridgeTest, ReplyTextHasTheFixedShape)
{
    // Empty data is enough: these calls read no arguments.
    const TJsonDocument data;
    const TBridgeMembers members{};
    // The channel holds a pointer to the host and is shared, so replies can reach the view after
    // the call object is gone.
    const auto channel = std::make_shared<const TBridgeChannel>(TBridgeChannel{&Host});
    // The result is passed as ready JSON text and placed into the reply unchanged.
    TBridgeCall("files.listFiles", members, "0f8fad5b-d9cb-469f-a165-70867728950e", data, channel)
        .PostSuccess("[\"a\", \"b\"]");
    // A failure result is JSON text too, here a quoted string.
    TBridgeCall("files.fileExists", members, "u2", data, channel).PostFailure("\"Missing filePath\"");
    // Members always come as uuid, success, result, separated by ", ".
    EXPECT_EQ(Host.Log, (TLog{Post(R"({"uuid": "0f8fad5b-d9cb-469f-a165-70867728950e", "success": true, )"
                                   R"("result": ["a", "b"]})"),
                              Post(R"({"uuid": "u2", "success": false, "result": "Missing filePath"})")}));
}

TEST_F(BridgeTest, UuidChosenByThePageStaysInsideItsJsonString)
{
    // Quotes, backslashes, text that would close the string and add members, control bytes, UTF-8
    // and a script end tag.
    const std::vector<std::string> uuids = {
        "a\"b",
        "a\\b",
        "\", \"success\": false, \"result\": {\"",
        "line\nbreak\ttab\x01",
        "Zo\xC3\xAB \xE2\x82\xAC",
        "</script>",
    };
    for (const std::string& uuid : uuids) {
        SCOPED_TRACE(uuid);
        // The uuid is escaped into the message so the page side sends it correctly.
        const TLog log = Send(R"({"id": 10001, "uuid": )" + TStrUtils::StringToJsonString(uuid) + R"(, "data": {}})");
        ASSERT_EQ(log.size(), 1u);
        TJsonDocument reply;
        // Strips the "post " prefix and parses the reply so escaping is checked by a JSON parser
        // rather than by text.
        reply.Parse(log[0].substr(std::string_view("post ").size()).c_str());
        ASSERT_FALSE(reply.HasParseError());
        ASSERT_TRUE(reply.IsObject());
        // Exactly three members means nothing in the uuid added a member.
        EXPECT_EQ(reply.MemberCount(), 3u);
        ASSERT_TRUE(reply.HasMember("uuid") && reply["uuid"].IsString());
        // Compared with its length so control bytes inside the uuid count.
        EXPECT_EQ(std::string(reply["uuid"].GetString(), reply["uuid"].GetStringLength()), uuid);
        EXPECT_TRUE(reply["success"].IsTrue());
        EXPECT_STREQ(reply["result"].GetString(), "2025.1");
    }
}

TEST_F(BridgeTest, UuidGivenAsNumberIsEchoedAsWritten)
{
    // A numeric uuid comes back as a string holding its source text, trailing zero included.
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": 12.50, "data": {}})"),
              TLog{Post(R"({"uuid": "12.50", "success": true, "result": "2025.1"})")});
}

// ---- Root calls and the app group -----------------------------------------

struct BooleanCallCase {
    const char* name;
    const char* id;
    // Whether the fixture attaches the archive before the call.
    bool archive;
    bool fullscreen;
    // The expected result as JSON text.
    const char* result;
};

// In every row archive and fullscreen are set opposite to each other, so each answer shows which
// state the call reads: 10002 follows the archive, 50002 follows the fullscreen flag.
const BooleanCallCase BooleanCallCases[] = {
    {"IsRuntimeWithArchive", "10002", true, false, "true"},
    {"IsRuntimeWithoutArchive", "10002", false, true, "false"},
    {"InFullscreen", "50002", false, true, "true"},
    {"NotInFullscreen", "50002", true, false, "false"},
};

class BridgeBooleanCallTest : public BridgeTest, public testing::WithParamInterface<BooleanCallCase> {};

TEST_P(BridgeBooleanCallTest, AnswersFromTheModuleState)
{
    // The archive is attached before the call is sent.
    if (GetParam().archive)
        Attach();
    // Set on every row, true or false, so the fullscreen state is always given.
    Module.SetInFullscreen(GetParam().fullscreen);
    EXPECT_EQ(Send(R"({"id": )" + std::string(GetParam().id) + R"(, "uuid": "u1", "data": {}})"),
              TLog{Post(R"({"uuid": "u1", "success": true, "result": )" + std::string(GetParam().result) + "}")});
}

INSTANTIATE_TEST_SUITE_P(Calls, BridgeBooleanCallTest, testing::ValuesIn(BooleanCallCases), CaseName<BooleanCallCase>);

TEST_F(BridgeTest, AppCloseRaisesTheCloseRequestWithoutReply)
{
    // Collects the module passed to each close request.
    std::vector<TBrowserExternalModule*> senders;
    Module.SetOnAppCloseRequest([&senders](TBrowserExternalModule& sender) { senders.push_back(&sender); });
    // app.close posts nothing; its only effect is the request.
    EXPECT_EQ(Send(R"({"id": 50001, "uuid": "u1", "data": {}})"), TLog{});
    // The handler is called once and given the module itself.
    EXPECT_EQ(senders, std::vector<TBrowserExternalModule*>{&Module});
}

TEST_F(BridgeTest, AppCloseWithoutHandlerDoesNothing)
{
    // Without a handler the call is dropped with no post and no message.
    EXPECT_EQ(Send(R"({"id": 50001, "uuid": "u1", "data": {}})"), TLog{});
}

TEST(BridgeLifetime, CloseRequestMayFreeTheModule)
{
    TFakeHost host;
    auto module = std::make_unique<TBrowserExternalModule>();
    AttachLogging(*module, host);
    // The handler destroys the module while the module is still handling the message.
    module->SetOnAppCloseRequest([&module](TBrowserExternalModule&) { module.reset(); });
    // The raw pointer is taken first because the unique_ptr is reset during the call.
    TBrowserExternalModule* raw = module.get();
    // Calls the module directly, not through the host's handler.
    raw->WebMessageReceived(R"({"id": 50001, "uuid": "u1", "data": {}})");
    // The handler ran, and nothing was posted after the module was freed.
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(host.Log, TLog{});
}

// ---- Runtime-only calls ---------------------------------------------------

struct RuntimeOnlyCase {
    const char* name;
    // A whole message, so ids can be numbers or strings.
    const char* message;
    // The message shown to the user, which names the page-side function.
    const char* text;
};

// The data holds values no reader accepts: the test comes before any argument is read.
const RuntimeOnlyCase RuntimeOnlyCases[] = {
    {"EnterFullscreen", R"({"id": 50003, "uuid": "u1", "data": {}})",
     "Calls to twk.app.enterFullscreen() works only at runtime."},
    {"SetTitle", R"({"id": "60006", "uuid": "u1", "data": {"title": {}}})",
     "Calls to twk.window.setTitle() works only at runtime."},
    {"Logoff", R"({"id": 11001, "uuid": "u1", "data": {}})", "Calls to twk.system.logoff() works only at runtime."},
    {"ExtractFileNamesApp", R"({"id": 30004, "uuid": "u1", "data": {"sourceFile": [], "targetFile": {}}})",
     "Calls to twk.app.extractFile() works only at runtime."},
    {"MainMenuSetItems", R"({"id": 12001, "uuid": "u1", "data": {"items": {}}})",
     "Calls to twk.mainMenu.setItems() works only at runtime."},
    {"MainMenuUpdateItem", R"({"id": 12002, "uuid": "u1", "data": {"id": []}})",
     "Calls to twk.mainMenu.updateItem() works only at runtime."},
    {"TrayShowIcon", R"({"id": 14001, "uuid": "u1", "data": {}})",
     "Calls to twk.trayMenu.showIcon() works only at runtime."},
    {"TrayHideIcon", R"({"id": 14002, "uuid": "u1", "data": {}})",
     "Calls to twk.trayMenu.hideIcon() works only at runtime."},
    {"TraySetItems", R"({"id": 14003, "uuid": "u1", "data": {"items": "[]"}})",
     "Calls to twk.trayMenu.setItems() works only at runtime."},
    {"TrayUpdateItem", R"({"id": 14004, "uuid": "u1", "data": {"id": "1"}})",
     "Calls to twk.trayMenu.updateItem() works only at runtime."},
};

// Runs each row on a fixture without an archive attached.
class BridgeRuntimeOnlyTest : public BridgeTest, public testing::WithParamInterface<RuntimeOnlyCase> {};

TEST_P(BridgeRuntimeOnlyTest, WithoutArchiveShowsTheMessageAndPostsNothing)
{
    // Only the runtime-only message is logged; no reply is posted for these calls.
    EXPECT_EQ(Send(GetParam().message), TLog{"message " + std::string(GetParam().text)});
}

INSTANTIATE_TEST_SUITE_P(Calls, BridgeRuntimeOnlyTest, testing::ValuesIn(RuntimeOnlyCases), CaseName<RuntimeOnlyCase>);

// ---- Plain strings the page posts ---------------------------------------

// The view has no mode of its own that reports clicks: a plain string the
// page posts, the old click report among them, is an unusable message with
// or without an archive, and the bridge serves on.
struct ClickCase {
    const char* name;
    bool archive;
    // Passed through StringToJsonString, so the message root is a JSON string.
    const char* text; // the plain string the page posted
    TLog expected;
};

// The last row adds a trailing blank, so an exact match on the click text makes no difference.
const std::vector<ClickCase> ClickCases = {
    {"WithoutArchiveIsAnUnusableMessage", false, "twk-webbrowser-clicked", {}},
    {"WithArchiveIsAnUnusableMessage", true, "twk-webbrowser-clicked", {}},
    {"OtherTextIsAnUnusableMessage", false, "twk-webbrowser-clicked ", {}},
};

class BridgeClickTest : public BridgeTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(BridgeClickTest, IsAnUnusableMessageAndTheBridgeServesOn)
{
    // Attaching the archive must not change the outcome.
    if (GetParam().archive)
        Attach();
    // Sends the text as a JSON string, the form the page posts.
    EXPECT_EQ(Send(TStrUtils::StringToJsonString(GetParam().text)), GetParam().expected);
    // A later hello is still answered.
    EXPECT_EQ(Send(R"({"id": 10001, "uuid": "u1", "data": {}})"), TLog{HelloReply});
}

INSTANTIATE_TEST_SUITE_P(Messages, BridgeClickTest, testing::ValuesIn(ClickCases), CaseName<ClickCase>);

// The module takes the view's web messages from its attachment on, and its
// end leaves the view with no handler and late replies with no view.
TEST(BridgeAttachment, TheModuleSubscribesToTheViewUntilItsEnd)
{
    // The host is made first so it outlives the module.
    TFakeHost host;
    auto module = std::make_unique<TBrowserExternalModule>();
    // No handler is installed before Attach.
    EXPECT_FALSE(host.OnMessage);
    module->Attach(host);
    ASSERT_TRUE(host.OnMessage);
    // View() gives back the view the module attached to.
    EXPECT_EQ(module->View(), &host);
    host.OnMessage(R"({"id": 10001, "uuid": "u1", "data": {}})");
    EXPECT_EQ(host.Log, TLog{HelloReply});
    // Ending the module removes its handler from the view.
    module.reset();
    EXPECT_FALSE(host.OnMessage);
}

// The plain-string form of a message, taken from its JSON text before the
// dispatcher sees it: no parse of page text recurses per level of nesting.
TEST(BridgeMessageString, OnlyAJsonStringHasAPlainStringForm)
{
    // 1,000,000 bytes of unclosed objects.
    std::string unclosed;
    for (int i = 0; i < 200000; ++i)
        unclosed += R"({"a":)";
    const struct {
        const char* name;
        std::string json;
        std::optional<std::string> expected;
    } cases[] = {
        {"string", R"("twk-webbrowser-clicked")", "twk-webbrowser-clicked"},
        {"blanks around", " \t\r\n\"x\" ", "x"},
        {"escapes", R"("a\"b\u00e9\n")", "a\"b\xC3\xA9\n"},
        {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
        {"empty string", R"("")", ""},
        {"raw NUL behind", std::string(R"("x")") + '\0' + "y", std::nullopt},
        {"text behind", R"("x" "y")", std::nullopt},
        {"unterminated", R"("x)", std::nullopt},
        {"object", R"({"id": 10001, "uuid": "u1", "data": {}})", std::nullopt},
        {"array of a string", R"(["x"])", std::nullopt},
        {"number", "10001", std::nullopt},
        {"empty", "", std::nullopt},
        {"200000 unclosed levels", unclosed, std::nullopt},
        {"200000 levels", std::string(200000, '[') + std::string(200000, ']'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deeply nested and unclosed input both give nullopt.
        EXPECT_EQ(Tarnwick::Shared::WebMessageStringValue(c.json), c.expected);
    }
}

// ---- Argument readers -----------------------------------------------------

const char* const ArgumentsJson = R"({"text": "value", "empty": "", "decimal": 1.50, "negativeZero": -0,
    "exponent": 1e3, "bigExponent": 2.5E+07, "huge": 123456789012345678901234567890, "yes": true, "no": false,
    "nothing": null, "object": {"a": 1}, "array": [1], "word": "TRUE", "one": 1, "zero": 0, "zeroText": "0",
    "hexText": "0x10", "fraction": 0.5, "trueText": "true", "falseText": "false", "twice": "first",
    "twice": "second"})";

// The arguments hold a repeated member, a number beyond any integer type and numbers whose written
// form matters, so the readers' handling of source text is pinned.
class BridgeReaderTest : public testing::Test {
protected:
    BridgeReaderTest()
    {
        // Parsed with the bridge's flags, under which the oversized number and the repeated member
        // still parse.
        Arguments.Parse<BridgeJsonParseFlags>(ArgumentsJson);
        EXPECT_TRUE(Arguments.IsObject());
    }

    // Shared by the reader tests; each test gets a fresh copy.
    TJsonDocument Arguments;
};

struct StringArgCase {
    const char* member;
    // An empty optional marks a row where the reader must throw.
    std::optional<std::string> expected; // nothing: the reader raises
};

TEST_F(BridgeReaderTest, StringReaderGivesTheTextAsWritten)
{
    // Absent and null give the default; numbers and booleans give their source text exactly (1.50,
    // -0, 2.5E+07 keep their form); the first of repeated members wins; objects and arrays throw.
    const StringArgCase cases[] = {
        {"absent", "default"},
        {"nothing", "default"},
        {"text", "value"},
        {"empty", ""},
        {"decimal", "1.50"},
        {"negativeZero", "-0"},
        {"exponent", "1e3"},
        {"bigExponent", "2.5E+07"},
        {"huge", "123456789012345678901234567890"},
        {"yes", "true"},
        {"no", "false"},
        {"twice", "first"},
        {"object", std::nullopt},
        {"array", std::nullopt},
    };
    for (const StringArgCase& c : cases) {
        SCOPED_TRACE(c.member);
        if (c.expected)
            EXPECT_EQ(ReadStringArg(Arguments, c.member, "default"), *c.expected);
        else
            EXPECT_THROW(ReadStringArg(Arguments, c.member, "default"), EBridgeMessageError);
    }
}

struct BoolArgCase {
    const char* member;
    bool defaultValue;
    // An empty optional marks a row where the reader must throw.
    std::optional<bool> expected; // nothing: the reader raises
};

TEST_F(BridgeReaderTest, BooleanReaderTakesWordsAndWholeNumbers)
{
    // Booleans and the words "true" and "false" are read; whole numbers and whole-number text give
    // false for zero (0, -0, "0") and true otherwise ("0x10" included). The fraction 0.5 and text
    // such as "value", "" and "TRUE" give the default; objects and arrays throw.
    const BoolArgCase cases[] = {
        {"absent", true, true},        {"absent", false, false},   {"nothing", true, true},
        {"yes", false, true},          {"no", true, false},        {"trueText", false, true},
        {"falseText", true, false},    {"one", false, true},       {"zero", true, false},
        {"negativeZero", true, false}, {"zeroText", true, false},  {"hexText", false, true},
        {"fraction", true, true},      {"fraction", false, false}, {"word", false, false},
        {"text", true, true},          {"empty", false, false},    {"object", false, std::nullopt},
        {"array", true, std::nullopt},
    };
    for (const BoolArgCase& c : cases) {
        // The trace names both member and default, since several members are checked with both
        // defaults.
        SCOPED_TRACE(std::string(c.member) + (c.defaultValue ? " default true" : " default false"));
        if (c.expected)
            EXPECT_EQ(ReadBoolArg(Arguments, c.member, c.defaultValue), *c.expected);
        else
            EXPECT_THROW(ReadBoolArg(Arguments, c.member, c.defaultValue), EBridgeMessageError);
    }
}

// Text as the engine writes it: a lone surrogate of a page string as its
// escape. The message still parses; the member that holds one is refused by
// name, the others are read. A NUL is refused only where a path is read.
//
// The same whether the text is parsed from a copy or in place, where the
// lone surrogates' escapes are rewritten within the buffer itself.
class BridgeTextReaderTest : public ::testing::TestWithParam<bool> {};

// Names the two parse paths so each case name shows which one failed.
INSTANTIATE_TEST_SUITE_P(Parse, BridgeTextReaderTest, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "InPlace" : "FromACopy"; });

TEST_P(BridgeTextReaderTest, RefusesLoneSurrogatesAndNulInPathsByName)
{
    // escapedBackslash holds a backslash followed by ud800, so it contains no surrogate escape.
    std::string text =
        R"({"high": "a\ud800b", "low": "\uDC00", "highAtEnd": "a\uD83D", "twoHighs": "\ud83d\ud83d\ude00",
            "pair": "\ud83d\ude00", "escapedBackslash": "\\ud800", "nul": "np\u0000x.txt", "plain": "a.txt",
            "number": 12, "yes": true, "after": "z\"\\"})";
    TJsonDocument data;
    // The in-place parse takes the buffer and its length and reports a fault value; the copy parse
    // reports success as a bool.
    if (GetParam())
        ASSERT_EQ(Tarnwick::Shared::ParseBridgeJsonInPlace(text.data(), text.size(), data),
                  Tarnwick::Shared::TBridgeJsonFault::None);
    else
        ASSERT_TRUE(Tarnwick::Shared::ParseBridgeJson(text, data));
    // Error endings of the readers, joined after "The member <name> " to make the expected texts.
    const std::string lone = "holds text that is not valid Unicode (a lone surrogate)";
    const std::string nul = "holds a NUL character, which no path or argument can hold";
    const struct {
        const char* member;
        std::string text;     // what the text reader gives, else its error
        std::string pathText; // what the path reader gives, else its error
    } cases[] = {
        {"high", "The member high " + lone, "The member high " + lone},
        {"low", "The member low " + lone, "The member low " + lone},
        {"highAtEnd", "The member highAtEnd " + lone, "The member highAtEnd " + lone},
        {"twoHighs", "The member twoHighs " + lone, "The member twoHighs " + lone},
        {"pair", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"escapedBackslash", "\\ud800", "\\ud800"},
        {"nul", std::string("np\0x.txt", 8), "The member nul " + nul},
        {"plain", "a.txt", "a.txt"},
        {"number", "12", "12"},
        {"yes", "true", "true"},
        {"after", "z\"\\", "z\"\\"},
    };
    // Absent reads become "(absent)" and errors become their text, so each row compares one string
    // whether the read succeeds or throws.
    const auto read = [&data](auto reader, const char* member) {
        try {
            return reader(data, member).value_or("(absent)");
        } catch (const EBridgeMessageError& error) {
            return std::string(error.what());
        }
    };
    // The escape of a lone surrogate becomes the three bytes of its code
    // point, and the text around it stays as it was.
    const auto raw = [&data](const char* member) {
        // The string bytes as stored by the parser, measured by length so embedded bytes count.
        return std::string(data[member].GetString(), data[member].GetStringLength());
    };
    EXPECT_EQ(raw("high"), "a\xED\xA0\x80"
                           "b");
    EXPECT_EQ(raw("twoHighs"), "\xED\xA0\xBD\xF0\x9F\x98\x80");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // The plain text reader accepts the NUL and returns all 8 bytes.
        EXPECT_EQ(read(Tarnwick::Shared::ReadTextArg, c.member), c.text);
        // The path reader refuses the NUL by member name.
        EXPECT_EQ(read(Tarnwick::Shared::ReadPathTextArg, c.member), c.pathText);
    }
}

// What the engine hands over with a byte sequence that is no UTF-8 is
// refused alike.
TEST(BridgeTextReader, RefusesTextThatIsNoUtf8)
{
    TJsonDocument data;
    // The lead byte C3 is followed by "(", which is no continuation byte; the parse still succeeds
    // and only the reader refuses.
    ASSERT_TRUE(Tarnwick::Shared::ParseBridgeJson("{\"bad\": \"a\xC3(\"}", data));
    // The inner catch checks the error text and rethrows, so EXPECT_THROW also confirms its type.
    EXPECT_THROW(
        {
            try {
                ReadStringArg(data, "bad", "");
            } catch (const EBridgeMessageError& error) {
                EXPECT_STREQ(error.what(),
                             "The member bad holds text that is not valid Unicode (a byte sequence that is no UTF-8)");
                throw;
            }
        },
        EBridgeMessageError);
}

// The start of a message too large to parse: its first id and uuid.
TEST(BridgeMessageHead, GivesTheFirstIdAndUuidOfTheMessageObject)
{
    using Tarnwick::Shared::ReadBridgeMessageHead;
    using TPair = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // Only members of the top-level object count, so id and uuid inside data are skipped; the
    // first occurrence wins even when null or an object, which then gives nullopt; numbers and
    // words are given as written. Reading stops at broken or too-deep text, keeping what it found
    // before; a root that is no object gives nothing.
    const struct {
        const char* name;
        std::string text;
        TPair expected;
    } cases[] = {
        {"in order", R"({"id": 30003, "uuid": "u1", "data": {"contents": "x")", {"30003", "u1"}},
        {"after data",
         R"({"data": {"id": 1, "uuid": "inner", "a": [{"uuid": "deep"}]}, "uuid": "u2", "id": "$7531")",
         {"$7531", "u2"}},
        {"first of repeated", R"({"uuid": "u1", "uuid": "u2", "id": 1, "id": 2})", {"1", "u1"}},
        {"null counts as the first", R"({"uuid": null, "uuid": "u2", "id": 1})", {"1", std::nullopt}},
        {"object value", R"({"uuid": {"uuid": "u"}, "id": 1})", {"1", std::nullopt}},
        {"number and word", R"({"uuid": 12.50, "id": true})", {"true", "12.50"}},
        {"broken before uuid", R"({"id": 1, "data": {x}, "uuid": "u"})", {"1", std::nullopt}},
        {"too deep before uuid",
         R"({"id": 1, "data": )" + std::string(100, '[') + R"(, "uuid": "u"})",
         {"1", std::nullopt}},
        {"array at the top", R"([{"id": 1, "uuid": "u"}])", {std::nullopt, std::nullopt}},
        {"string at the top", R"("id")", {std::nullopt, std::nullopt}},
        {"empty", "", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text need not be whole JSON: several rows end unclosed.
        const Tarnwick::Shared::TBridgeMessageHead head = ReadBridgeMessageHead(c.text);
        EXPECT_EQ(TPair(head.Id, head.Uuid), c.expected);
    }
}

TEST_F(BridgeReaderTest, ReadersRefuseDataThatIsNoObject)
{
    // An array value given as data, which every reader must refuse.
    const TJsonValue& array = Arguments["array"];
    EXPECT_THROW(ReadStringArg(array, "a", ""), EBridgeMessageError);
    EXPECT_THROW(ReadBoolArg(array, "a", false), EBridgeMessageError);
}

// ---- Page events ----------------------------------------------------------

TEST(BridgePageEvents, ArgumentStaysInsideItsScriptString)
{
    struct Case {
        const char* function;
        std::optional<std::string_view> argument;
        const char* script;
    };
    // Without an argument the call has empty parentheses; an argument becomes a JSON string, with
    // quotes, backslashes and newlines escaped and "</" written "<\/" so the script never holds
    // "</script>".
    const Case cases[] = {
        {"onCloseQuery", std::nullopt, "twk.events.onCloseQuery();"},
        {"onTrayIconClick", std::nullopt, "twk.events.onTrayIconClick();"},
        {"onMainMenuItemClick", "42", R"(twk.events.onMainMenuItemClick("42");)"},
        {"onNotificationClick", "", R"(twk.events.onNotificationClick("");)"},
        {"onNotificationClick", R"(a");alert(1);(")", R"(twk.events.onNotificationClick("a\");alert(1);(\"");)"},
        {"onNotificationClick", "back\\slash\nline", R"(twk.events.onNotificationClick("back\\slash\nline");)"},
        {"onNotificationClick", "</script>", R"(twk.events.onNotificationClick("<\/script>");)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Called on the type, with no module needed.
        EXPECT_EQ(TBrowserExternalModule::PageEventScript(c.function, c.argument), c.script);
    }
}

TEST_F(BridgeTest, RaisedPageEventRunsItsScript)
{
    // The argument's quote is escaped, as PageEventScript does.
    Module.RaisePageEvent("onNotificationClick", "n\"1");
    Module.RaisePageEvent("onCloseQuery");
    // Each event runs as a page script in the order raised, and nothing is posted.
    EXPECT_EQ(Host.Log,
              (TLog{R"(script twk.events.onNotificationClick("n\"1");)", "script twk.events.onCloseQuery();"}));
}

// ---- Handler failures -----------------------------------------------------

namespace HandlerFailure {

using Tarnwick::Shared::BindHandler;
using Tarnwick::Shared::RunBridgeHandler;
using Tarnwick::Shared::TBridgeFunction;
using Tarnwick::Shared::TBridgeServices;

// A handler needing a key store; with empty services RunBridgeHandler finds none and logs it
// instead of calling.
void NeedsKeyStore(TBridgeCall& call, Tarnwick::Platform::IKeyStore&)
{
    call.PostSuccess("true");
}

struct Case {
    const char* name;
    // Number, method name, a flag, the members the handler may read, and the handler.
    TBridgeFunction function;
    TLog posted;
    // Empty when nothing may be logged.
    std::string logged; // what standard error shows
};

// The only member the filePath handlers are allowed to read.
const TBridgeMembers FilePath{"filePath"};

// Exceptions are logged with the method and their text, or "unknown error" when not standard; an
// argument error before any answer becomes a failure reply, after NoReply it is logged; a handler
// that neither answers nor declares NoReply is logged; a second answer is logged and only the
// first posted; reading an unlisted member (filepath, lower-case p) is logged with no reply.
const Case Cases[] = {
    {"UnexpectedError",
     {30003, "files.writeTextFile", false, FilePath,
      [](TBridgeCall&, const TBridgeServices&) { throw std::runtime_error("disk full"); }},
     {},
     "twk bridge: files.writeTextFile failed: disk full\n"},
    {"ErrorOfNoKnownType",
     {70001, "shell.execute", false, FilePath, [](TBridgeCall&, const TBridgeServices&) { throw 42; }},
     {},
     "twk bridge: shell.execute failed: unknown error\n"},
    {"UnusableArgumentIsAnsweredNotLogged",
     {30001, "files.fileExists", false, FilePath,
      [](TBridgeCall& call, const TBridgeServices&) { call.PostSuccess(call.ReadStringArg("filePath", "")); }},
     {Post(R"({"uuid": "u1", "success": false, "result": "The member filePath holds no text"})")},
     ""},
    {"UnusableArgumentAfterTheAnswerIsLogged",
     {60012, "window.setBorder", false, FilePath,
      [](TBridgeCall& call, const TBridgeServices&) {
          // Declares the call answered, so the failing read below can no longer be answered and is
          // logged.
          call.NoReply();
          call.ReadStringArg("filePath", "");
      }},
     {},
     "twk bridge: window.setBorder failed: The member filePath holds no text\n"},
    {"AbsentService",
     {13002, "registry.readValue", false, {"key", "name"}, BindHandler<&NeedsKeyStore>},
     {},
     "twk bridge: registry.readValue failed: no key store service\n"},
    {"EndsWithoutAnswer",
     {60005, "window.getTitle", false, {}, [](TBridgeCall&, const TBridgeServices&) {}},
     {},
     "twk bridge: window.getTitle failed: ended without a reply\n"},
    {"DeclaredNoReply",
     {50001, "app.close", false, {}, [](TBridgeCall& call, const TBridgeServices&) { call.NoReply(); }},
     {},
     ""},
    {"AnswersTwice",
     {60005,
      "window.getTitle",
      false,
      {},
      [](TBridgeCall& call, const TBridgeServices&) {
          // The first answer is posted.
          call.PostSuccess("\"a\"");
          // The second is refused and logged.
          call.PostSuccess("\"b\"");
      }},
     {Post(R"({"uuid": "u1", "success": true, "result": "a"})")},
     "twk bridge: window.getTitle failed: answers a call that was already answered\n"},
    {"ReadsAMemberTheTableDoesNotList",
     {30001, "files.fileExists", false, FilePath,
      [](TBridgeCall& call, const TBridgeServices&) { call.PostSuccess(call.ReadStringArg("filepath", "")); }},
     {},
     "twk bridge: files.fileExists failed: reads the member filepath, which the function table does not list\n"},
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class BridgeHandlerFailureTest : public testing::TestWithParam<Case> {};

TEST_P(BridgeHandlerFailureTest, IsLoggedWithTheMethodAndPostsNoFurtherReply)
{
    TFakeHost host;
    TJsonDocument data;
    // filePath holds an object, so every string read of it fails.
    data.Parse<BridgeJsonParseFlags>(R"({"filePath": {"not": "text"}})");
    const Case& c = GetParam();
    const auto channel = std::make_shared<const TBridgeChannel>(TBridgeChannel{&host});
    // The call is built directly so the handler can run without a module.
    TBridgeCall call(c.function.Method, c.function.Members, "u1", data, channel);
    testing::internal::CaptureStderr();
    // Empty services, so the key store row finds none.
    RunBridgeHandler(c.function, call, TBridgeServices());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged);
    EXPECT_EQ(host.Log, c.posted);
}

INSTANTIATE_TEST_SUITE_P(Handlers, BridgeHandlerFailureTest, testing::ValuesIn(Cases), CaseName<Case>);

} // namespace HandlerFailure

// ---- Replies after the handler --------------------------------------------

// A call answered later (a command whose output is awaited): the reply is
// posted once, nothing reaches a host that is gone, and a failing host is
// logged.
TEST(BridgeDeferredReply, IsPostedOnceAndOnlyWhileTheModuleLives)
{
    const struct {
        const char* name;
        bool hostFails;
        bool moduleGone;
        TLog posted;
        std::string logged;
    } cases[] = {
        {"posted", false, false, {Post(R"({"uuid": "u1", "success": true, "result": "out"})")}, ""},
        {"module gone", false, true, {}, ""},
        {"host fails", true, false, {}, "twk bridge: shell.command failed: post failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeHost host;
        host.FailPosts = c.hostFails;
        auto channel = std::make_shared<const TBridgeChannel>(TBridgeChannel{&host});
        const TJsonDocument data;
        const TBridgeMembers members{"command"};
        // An optional, since the reply can only be made from a live call through Defer.
        std::optional<TBridgeDeferredReply> reply;
        {
            TBridgeCall call("shell.command", members, "u1", data, channel);
            // Deferring counts as an answer, so the call's end logs nothing.
            reply.emplace(call.Defer());
            EXPECT_TRUE(call.Answered());
        }
        // Deferring posts nothing by itself.
        EXPECT_EQ(host.Log, TLog{});
        // Dropping the test's channel leaves the deferred reply without a view, and it then posts
        // nothing.
        if (c.moduleGone)
            channel.reset();
        testing::internal::CaptureStderr();
        // Only the first post reaches the host, or fails and is logged once.
        reply->PostSuccess("\"out\"");
        // A second answer posts nothing and logs nothing in any row.
        reply->PostFailure("\"again\"");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged);
        EXPECT_EQ(host.Log, c.posted);
    }
}

} // namespace
