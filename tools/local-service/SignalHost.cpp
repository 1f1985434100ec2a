// Signalling over WSS as the rented machine's side of it: a connection is
// accepted only for the signalling identifier of an open, ready session; an
// offer to that session's host is approved with fresh credentials and one
// candidate, in that order; "__ping__" gets "__pong__"; a "close" from the
// program ends the connection.

#include "JsonText.h"
#include "LocalService.h"
#include "PasswordHash.h"
#include "ServiceLog.h"
#include "loopback/HttpServer.h"
#include "loopback/SignalServer.h"

#include <nlohmann/json.hpp>


namespace HDS::LocalService {

using nlohmann::json;

void LocalService::InstallSignalling()
{
    // Each connection is the program of one session: its target and its
    // replies belong to it alone, however many programs are connected.
    m_signal->OnConnection([this](const std::string& target) -> Loopback::SignalServer::PeerHandler {
        std::string sessionId;
        try {
            sessionId = Loopback::HttpRequest::QueryOf(target, "session_id");
        } catch (const Loopback::BadRequest&) {
            ServiceLog::Warn("Refused a signalling connection: a malformed escape in its address");
            return {};
        }
        const auto found = m_state->FindSignalSession(sessionId);
        if (!found) {
            ServiceLog::Warn("Refused a signalling connection: no ready session has that identifier");
            return {};
        }
        ServiceLog::Info("Signalling connected for session " + std::to_string(found->sessionId));
        return [this, target = *found](Loopback::SignalServer::Peer& peer, const std::string& text) {
            OnSignalText(target, peer, text);
        };
    });
}

void LocalService::OnSignalText(const ServiceState::SignalTarget& target, Loopback::SignalServer::Peer& peer,
                                const std::string& text)
{
    if (text == "__ping__") {
        peer.SendText("__pong__");
        return;
    }
    const json j = json::parse(text, nullptr, false);
    const auto payloadIt = j.is_object() ? j.find("payload") : j.end();
    const std::string action = JsonText(j, "action").value_or("");
    if (action.empty() || payloadIt == j.end() || !payloadIt->is_object()) {
        ServiceLog::Warn("Signalling: dropped a message that is not an envelope (" + std::to_string(text.size()) + " bytes)");
        return;
    }
    const json& payload = *payloadIt;
    if (action == "offer") {
        const std::string to = JsonText(payload, "to").value_or("");
        const std::string attempt = JsonText(payload, "attempt_id").value_or("");
        if (to != target.peerId) {
            ServiceLog::Warn("Signalling: an offer to another host was refused");
            peer.SendText(Loopback::SignalServer::CloseJson("HOST_NOT_FOUND"));
            return;
        }
        peer.SendText(Loopback::SignalServer::AnswerJson(target.peerId, attempt, true, PasswordHash::RandomHex(4),
                                                         PasswordHash::RandomHex(12), PasswordHash::RandomHex(32),
                                                         PasswordHash::RandomHex(32), target.accountId));
        peer.SendText(Loopback::SignalServer::CandexRelayJson(target.peerId, attempt, "127.0.0.1", 50'000 + target.sessionId % 10'000,
                                                              true, false, false));
        m_state->SetConnected(target.sessionId, true);
        ServiceLog::Info("Signalling: offer for session " + std::to_string(target.sessionId) + " approved");
    } else if (action == "candex") {
        // The simulated host needs nothing from the program's candidates.
    } else if (action == "offer_cancel") {
        ServiceLog::Info("Signalling: offer cancelled for session " + std::to_string(target.sessionId));
    } else if (action == "close") {
        ServiceLog::Info("Signalling: the program closed the connection of session " + std::to_string(target.sessionId));
        m_state->SetConnected(target.sessionId, false);
        peer.Close(1000, "closed");
    } else {
        ServiceLog::Warn("Signalling: unknown action dropped");
    }
}

} // namespace HDS::LocalService
