// Signalling over WSS as the rented machine's side of it: a connection is
// accepted only for the signalling identifier of an open, ready session; an
// offer to that session's host is approved with fresh credentials and one
// candidate, in that order; "__ping__" gets "__pong__"; a "close" from the
// program ends the connection.

#include "LocalService.h"
#include "PasswordHash.h"
#include "ServiceLog.h"
#include "loopback/SignalServer.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace HDS::LocalService {

using nlohmann::json;

namespace {

std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string QueryValue(const std::string& target, const std::string& name)
{
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    size_t at = q + 1;
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(at, end - at);
        const auto eq = part.find('=');
        if (part.substr(0, eq) == name) return eq == std::string::npos ? std::string() : PercentDecode(part.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

} // namespace

void LocalService::InstallSignalling()
{
    auto& srv = *m_signal;
    srv.OnUpgrade([this](const std::string& target) {
        const auto found = m_state->FindSignalSession(QueryValue(target, "session_id"));
        if (!found) {
            ServiceLog::Warn("Refused a signalling connection: no ready session has that identifier");
            return false;
        }
        m_signalTarget = *found;
        ServiceLog::Info("Signalling connected for session " + std::to_string(found->sessionId));
        return true;
    });
    srv.OnText([this](Loopback::SignalServer& s, const std::string& text) {
        if (text == "__ping__") {
            s.SendText("__pong__");
            return;
        }
        const json j = json::parse(text, nullptr, false);
        if (!j.is_object() || !j.contains("action") || !j["action"].is_string() || !j.contains("payload")
            || !j["payload"].is_object()) {
            ServiceLog::Warn("Signalling: dropped a message that is not an envelope (" + std::to_string(text.size()) + " bytes)");
            return;
        }
        const std::string action = j["action"];
        const json& payload = j["payload"];
        const ServiceState::SignalTarget target = m_signalTarget;
        if (action == "offer") {
            const std::string to = payload.value("to", json()).is_string() ? payload["to"].get<std::string>() : "";
            const std::string attempt =
                payload.value("attempt_id", json()).is_string() ? payload["attempt_id"].get<std::string>() : "";
            if (to != target.peerId) {
                ServiceLog::Warn("Signalling: an offer to another host was refused");
                s.SendText(Loopback::SignalServer::CloseJson("HOST_NOT_FOUND"));
                return;
            }
            s.SendText(Loopback::SignalServer::AnswerJson(target.peerId, attempt, true, PasswordHash::RandomHex(4),
                                                          PasswordHash::RandomHex(12), PasswordHash::RandomHex(32),
                                                          PasswordHash::RandomHex(32), target.accountId));
            s.SendText(Loopback::SignalServer::CandexRelayJson(target.peerId, attempt, "127.0.0.1", 50'000 + target.sessionId % 10'000,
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
            s.Close(1000, "closed");
        } else {
            ServiceLog::Warn("Signalling: unknown action dropped");
        }
    });
}

} // namespace HDS::LocalService
