// Bridge handlers of the registry group: string values in the current user's
// key store (Platform::IKeyStore). A key that does not exist is no failure:
// the calls answer false or the empty string. A value that is not a string,
// or a write the store refuses, answers a failure with the store's text.

#include "shared/bridge/BridgeHandlers.h"

#include "platform/KeyStore.h"
#include "shared/text/StrUtils.h"

#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Shared::Bridge {
namespace {

using Platform::EKeyStoreError;
using Platform::IKeyStore;

constexpr std::string_view MissingKey = "Missing registry key.";
constexpr std::string_view MissingName = "Missing value name.";

// Reads a required member; when it is absent or empty, answers the call with
// Failure and gives nothing.
std::optional<std::string> ReadRequired(TBridgeCall& Call, std::string_view Member, std::string_view Failure)
{
    std::string Text = Call.ReadStringArg(Member, "");
    if (Text.empty()) {
        Call.PostFailure(TStrUtils::StringToJsonString(Failure));
        return std::nullopt;
    }
    return Text;
}

struct TValuePlace {
    std::string Key;
    std::string Name;
};

// key, then name, each checked as soon as it is read.
std::optional<TValuePlace> ReadValuePlace(TBridgeCall& Call)
{
    std::optional<std::string> Key = ReadRequired(Call, "key", MissingKey);
    if (!Key)
        return std::nullopt;
    std::optional<std::string> Name = ReadRequired(Call, "name", MissingName);
    if (!Name)
        return std::nullopt;
    return TValuePlace{std::move(*Key), std::move(*Name)};
}

// Answers with the JSON text Work gives, or with a failure carrying the text
// of the store's error.
template <typename TWork> void AnswerFromStore(TBridgeCall& Call, const TWork& Work)
{
    std::string Result;
    try {
        Result = Work();
    } catch (const EKeyStoreError& Error) {
        Call.PostFailure(TStrUtils::StringToJsonString(Error.what()));
        return;
    }
    Call.PostSuccess(Result);
}

// The calls that take key and name and answer whether the store did it.
template <bool (IKeyStore::*Operation)(std::string_view, std::string_view)>
void AnswerOnValue(TBridgeCall& Call, IKeyStore& Store)
{
    const std::optional<TValuePlace> Place = ReadValuePlace(Call);
    if (Place)
        AnswerFromStore(Call, [&] { return std::string(JsonBool((Store.*Operation)(Place->Key, Place->Name))); });
}

// The calls that take only key.
template <bool (IKeyStore::*Operation)(std::string_view)> void AnswerOnKey(TBridgeCall& Call, IKeyStore& Store)
{
    const std::optional<std::string> Key = ReadRequired(Call, "key", MissingKey);
    if (Key)
        AnswerFromStore(Call, [&] { return std::string(JsonBool((Store.*Operation)(*Key))); });
}

} // namespace

// Writes value (the empty string when omitted) under name in key, creating
// the key and its parents. The value is read before the store is touched, so
// that a value the bridge cannot read leaves no new key behind.
void RegistryWriteValue(TBridgeCall& Call, IKeyStore& Store)
{
    const std::optional<TValuePlace> Place = ReadValuePlace(Call);
    if (!Place)
        return;
    const std::string Value = Call.ReadStringArg("value", "");
    AnswerFromStore(Call, [&] { return std::string(JsonBool(Store.WriteValue(Place->Key, Place->Name, Value))); });
}

// The value as a JSON string; the empty one when the key or the value does
// not exist.
void RegistryReadValue(TBridgeCall& Call, IKeyStore& Store)
{
    const std::optional<TValuePlace> Place = ReadValuePlace(Call);
    if (Place)
        AnswerFromStore(Call, [&] {
            return TStrUtils::StringToJsonString(Store.ReadValue(Place->Key, Place->Name).value_or(""));
        });
}

void RegistryValueExist(TBridgeCall& Call, IKeyStore& Store)
{
    AnswerOnValue<&IKeyStore::ValueExists>(Call, Store);
}

void RegistryDeleteValue(TBridgeCall& Call, IKeyStore& Store)
{
    AnswerOnValue<&IKeyStore::DeleteValue>(Call, Store);
}

void RegistryKeyExist(TBridgeCall& Call, IKeyStore& Store)
{
    AnswerOnKey<&IKeyStore::KeyExists>(Call, Store);
}

// Deletes the key with its whole subtree; false when it does not exist.
void RegistryDeleteKey(TBridgeCall& Call, IKeyStore& Store)
{
    AnswerOnKey<&IKeyStore::DeleteKey>(Call, Store);
}

} // namespace Tarnwick::Shared::Bridge
