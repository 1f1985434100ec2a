// Session entry points: start and stop, connection attempts, status and events.
// No simulated host stands behind them yet: an attempt records its arguments
// and nothing ever connects.
#include "hds_core.h"

#include "CallLog.h"

#include <atomic>
#include <cstring>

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
    g_initialised = false;
}

extern "C" int32_t Sdk_NewAttempt(const char* attemptId, ParsecCredentials* creds, const ParsecTurnServer* turn,
                                  int32_t decoderIndex, uint8_t h265, uint8_t color444, uint8_t hardwareFrame,
                                  uint8_t upnp, uint8_t ipv6)
{
    core::LogCallArgs("Sdk_NewAttempt", attemptId, decoderIndex, h265, color444, hardwareFrame, upnp, ipv6);
    (void)turn;
    if (creds) std::memset(creds, 0, sizeof *creds);
    return PARSEC_OK;
}

extern "C" void Sdk_AddCandidate(const char* attemptId, const char* ip, uint16_t port, uint8_t lan, uint8_t fromStun,
                                 uint8_t sync)
{
    core::LogCallArgs("Sdk_AddCandidate", attemptId, ip, port, lan, fromStun, sync);
}

extern "C" void Sdk_ClientBeginP2P(const char* attemptId, const char* ufrag, const char* pwd, const char* fingerprint,
                                   const char* aes256)
{
    core::LogCallArgs("Sdk_ClientBeginP2P", attemptId, ufrag, pwd, fingerprint, aes256);
}

extern "C" int32_t Sdk_GetStatus(ParsecStats* stats)
{
    core::LogCall("Sdk_GetStatus");
    if (stats) std::memset(stats, 0, sizeof *stats);
    return PARSEC_OK;
}

extern "C" uint8_t Sdk_PollEvents(ParsecClientEvent* event)
{
    // Polled every few milliseconds while a stream runs: not worth a log line.
    (void)event;
    return 0;
}

extern "C" void Sdk_Disconnect(void) { core::LogCall("Sdk_Disconnect"); }
