// Session entry points: start and stop, connection attempts, status and events.
// A simulated host (SimHost) answers them; every call but the event poll is
// also recorded in the call log.
#include "hds_core.h"

#include "CallLog.h"
#include "SimHost.h"

#include <atomic>

namespace {
std::atomic<bool> g_initialised{false};
}

extern "C" int32_t Sdk_Init(void)
{
    core::LogCall("Sdk_Init");
    g_initialised = true;
    return 0;
}

extern "C" void Sdk_Uninit(void)
{
    core::LogCall("Sdk_Uninit");
    core::SimHost::Instance().Disconnect();
    g_initialised = false;
}

extern "C" int32_t Sdk_NewAttempt(const char* attemptId, ParsecCredentials* creds, const ParsecTurnServer* turn,
                                  int32_t decoderIndex, uint8_t h265, uint8_t color444, uint8_t hardwareFrame,
                                  uint8_t upnp, uint8_t ipv6)
{
    // The relay server goes to the log without its password.
    const char* turnHost = turn && turn->host[0] ? turn->host : nullptr;
    const int32_t turnPort = turn ? turn->port : 0;
    core::LogCallArgs("Sdk_NewAttempt", attemptId, turnHost, turnPort, decoderIndex, h265, color444, hardwareFrame,
                      upnp, ipv6);
    return core::SimHost::Instance().NewAttempt(attemptId, creds, decoderIndex, h265, color444, hardwareFrame);
}

extern "C" void Sdk_AddCandidate(const char* attemptId, const char* ip, uint16_t port, uint8_t lan, uint8_t fromStun,
                                 uint8_t sync)
{
    core::LogCallArgs("Sdk_AddCandidate", attemptId, ip, port, lan, fromStun, sync);
    core::SimHost::Instance().AddCandidate(attemptId);
}

extern "C" void Sdk_ClientBeginP2P(const char* attemptId, const char* ufrag, const char* pwd, const char* fingerprint,
                                   const char* aes256)
{
    // The log is in memory and read by tests only, which check that the
    // host's credentials arrive whole.
    core::LogCallArgs("Sdk_ClientBeginP2P", attemptId, ufrag, pwd, fingerprint, aes256);
    core::SimHost::Instance().BeginP2P(attemptId);
}

extern "C" int32_t Sdk_GetStatus(ParsecStats* stats)
{
    core::LogCall("Sdk_GetStatus");
    return core::SimHost::Instance().GetStatus(stats);
}

extern "C" uint8_t Sdk_PollEvents(ParsecClientEvent* event)
{
    // Polled every few milliseconds while a stream runs: not worth a log line.
    return core::SimHost::Instance().PollEvent(event) ? 1 : 0;
}

extern "C" void Sdk_Disconnect(void)
{
    core::LogCall("Sdk_Disconnect");
    core::SimHost::Instance().Disconnect();
}
