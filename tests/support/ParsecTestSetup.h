#pragma once
// Shared setup of the tests that connect through the stand-in library's
// simulated host and the WSS signalling fixture: a host that approves every
// offer, short attempt waits, and a clean simulated host.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"
#include "CoreTestControl.h"
#include "Remote/Parsec.h"
#include "SignalServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace HDS::Test {

// What the host side of the fixture does when the offer arrives: it is given
// the peer and attempt to answer for.
using OfferReply = std::function<void(SignalServer&, const std::string& from, const std::string& attempt)>;

// Approves the offer and sends one network candidate.
inline void ApproveOffer(SignalServer& srv, const std::string& from, const std::string& attempt)
{
    srv.SendText(SignalServer::AnswerJson(from, attempt, true));
    srv.SendText(SignalServer::CandexRelayJson(from, attempt, "198.51.100.4", 40001));
}

// Answers every offer with `reply`.
inline void ScriptOffers(SignalServer& srv, OfferReply reply)
{
    srv.OnText([reply](SignalServer& s, const std::string& text) {
        const auto j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object() || j.value("action", "") != "offer") return;
        reply(s, j["payload"]["to"], j["payload"]["attempt_id"]);
    });
}

// The signalling host as the program is configured with it.
inline std::string SignalHostOf(const SignalServer& srv) { return "localhost:" + std::to_string(srv.Port()); }

// A closed library, a simulated host at its defaults, an empty call log and
// attempt waits of a few milliseconds. Names other than literals and
// "localhost" would need a resolver: none is reachable, so a stray lookup
// fails at once.
inline void ResetParsecSession()
{
    using namespace std::chrono_literals;
    HDS::Client::AppConfig::SetDataForTesting({{"doh_resolvers", ""}});
    HDS::Client::DnsResolver::ResetForTesting();
    HDS::Client::Parsec::Disconnect();
    CoreTestControl::ResetHost();
    CoreTestControl::ClearCallLog();
    HDS::Client::Parsec::AttemptTiming t;
    t.RetryWait = 5ms;
    t.CycleWait = 2ms;
    t.SignalTiming.CloseLimit = 300ms;
    t.SignalTiming.SendWait = 10ms;
    HDS::Client::Parsec::SetAttemptTimingForTesting(t);
}

} // namespace HDS::Test
