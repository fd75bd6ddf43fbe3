// The function table of the script bridge and how a handler is bound in it.
//
// A handler is a free function that takes the call and then the services it
// uses, as references to types of the services bundle (usually one):
//     void Handler(TBridgeCall& Call);
//     void Handler(TBridgeCall& Call, Platform::IKeyStore& KeyStore);
//     void Handler(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window);
// BindHandler<&Handler> turns it into the table's one handler type, picking
// each service from the bundle by its parameter type. A call whose service is
// absent fails (logged, no reply) without running the handler.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/bridge/BridgeCall.h"
#include "shared/bridge/BridgeServices.h"

namespace Tarnwick::Shared {

using TBridgeHandler = void (*)(TBridgeCall& Call, const TBridgeServices& Services);

struct TBridgeFunction {
    std::int32_t Id;
    std::string_view Method;  // the page method after "twk.", e.g. "window.setTitle"
    bool RuntimeOnly;         // refused while no payload archive is attached
    TBridgeMembers Members;   // the members of "data" the call reads, in order
    TBridgeHandler Handler;   // nullptr: not served yet, ignored like an unknown number

    constexpr bool TakesData() const { return !Members[0].empty(); }
};

namespace BridgeBinding {

// The service of type TService from the bundle; its absence fails the call.
template <typename TService> TService& Require(const TBridgeServices& Services)
{
    static_assert(!BridgeServiceName<TService>.empty(), "a handler's service must be one of TBridgeServices");
    TService* Service = Services.Find<TService>();
    if (Service == nullptr)
        throw std::runtime_error("no " + std::string(BridgeServiceName<TService>) + " service");
    return *Service;
}

template <typename THandler> struct TBinder;
template <typename... TServices> struct TBinder<void (*)(TBridgeCall&, TServices&...)> {
    template <auto Handler> static void Bound(TBridgeCall& Call, const TBridgeServices& Services)
    {
        Handler(Call, Require<TServices>(Services)...);
    }
};

} // namespace BridgeBinding

template <auto Handler>
constexpr TBridgeHandler BindHandler = &BridgeBinding::TBinder<decltype(Handler)>::template Bound<Handler>;

// Every function the page may call, ascending by number.
std::span<const TBridgeFunction> BridgeFunctionTable();

// The function of number Id, or nullptr.
const TBridgeFunction* FindBridgeFunction(std::int32_t Id);

// Runs the handler of Function for Call. An argument the bridge cannot use
// (EBridgeMessageError) is answered with a failure carrying its message
// unless the call was answered already; any other error, an absent service,
// and a handler that returns without answering are written to standard error
// as "twk bridge: <method> failed: <what>". Nothing is thrown out of here,
// and nothing is posted after the handler ends.
void RunBridgeHandler(const TBridgeFunction& Function, TBridgeCall& Call, const TBridgeServices& Services) noexcept;

} // namespace Tarnwick::Shared
