/*
 * Keeps two identifiers that are fixed at construction next to three address fields that can be
 * set later. FromJson fills both groups before it hands the object out.
 */
#pragma once
// How to reach a session's host: the scrambled signalling identifiers and the
// relay address.

#include "Json/ApiJson.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace HDS::Client::Models {

class SessionConnection {
public:
    // Both parameters are QString, so a swap of peer and session would compile unnoticed.
    SessionConnection(QString peer, QString session);
    SessionConnection(const SessionConnection&) = delete;
    SessionConnection& operator=(const SessionConnection&) = delete;

    const QString& peer() const { return m_peer; }
    const QString& session() const { return m_session; }

    const QString& publicIP() const { return m_publicIP; }
    void setPublicIP(QString v) { m_publicIP = std::move(v); }
    // Empty means no port was set, which differs from a port of 0; test it before taking the
    // value.
    const std::optional<int32_t>& tunnelPort() const { return m_tunnelPort; }
    void setTunnelPort(std::optional<int32_t> v) { m_tunnelPort = v; }
    const QString& gateway() const { return m_gateway; }
    void setGateway(QString v) { m_gateway = std::move(v); }

private:
    const QString m_peer;
    const QString m_session;
    // The address fields start out as null strings and stay so until their setters run.
    QString m_publicIP;
    std::optional<int32_t> m_tunnelPort;
    QString m_gateway;
};

void FromJson(const Json& j, std::shared_ptr<SessionConnection>& out);

} // namespace HDS::Client::Models
