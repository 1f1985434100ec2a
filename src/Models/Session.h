#pragma once
// A rented session as the service reports it. `type` and `usage` are always
// in a valid reply, but a reply may give them as null: readers check.

#include "Models/MachineStatus.h"
#include "Models/MachineType.h"
#include "Models/SessionConnection.h"
#include "Models/SessionUsage.h"

#include <QDateTime>

#include <optional>

namespace HDS::Client::Models {

class Session {
public:
    Session(int32_t id, QString name, std::shared_ptr<MachineType> type, std::shared_ptr<SessionConnection> connection,
            std::shared_ptr<SessionUsage> usage);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int32_t id() const { return m_id; }
    const QString& name() const { return m_name; }
    // May be null when the reply held null.
    const std::shared_ptr<MachineType>& type() const { return m_type; }
    // Null when the reply had no connection data.
    const std::shared_ptr<SessionConnection>& connection() const { return m_connection; }
    // May be null when the reply held null.
    const std::shared_ptr<SessionUsage>& usage() const { return m_usage; }

    bool closed() const { return m_closed; }
    void setClosed(bool v) { m_closed = v; }
    const std::optional<QDateTime>& closedAt() const { return m_closedAt; }
    void setClosedAt(std::optional<QDateTime> v) { m_closedAt = std::move(v); }
    const QString& closedReason() const { return m_closedReason; }
    void setClosedReason(QString v) { m_closedReason = std::move(v); }
    bool insufBalance() const { return m_insufBalance; }
    void setInsufBalance(bool v) { m_insufBalance = v; }
    bool stayAwake() const { return m_stayAwake; }
    void setStayAwake(bool v) { m_stayAwake = v; }
    bool connectable() const { return m_connectable; }
    void setConnectable(bool v) { m_connectable = v; }
    MachineStatus status() const { return m_status; }
    void setStatus(MachineStatus v) { m_status = v; }
    bool connected() const { return m_connected; }
    void setConnected(bool v) { m_connected = v; }
    int64_t elapsed() const { return m_elapsed; }
    void setElapsed(int64_t v) { m_elapsed = v; }
    // Milliseconds until the session expires.
    int64_t expiresIn() const { return m_expiresIn; }
    void setExpiresIn(int64_t v) { m_expiresIn = v; }
    int64_t updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(int64_t v) { m_updatedAt = v; }
    const std::optional<int32_t>& cancelAfter() const { return m_cancelAfter; }
    void setCancelAfter(std::optional<int32_t> v) { m_cancelAfter = v; }

private:
    const int32_t m_id;
    const QString m_name;
    const std::shared_ptr<MachineType> m_type;
    bool m_closed = false;
    std::optional<QDateTime> m_closedAt;
    QString m_closedReason;
    bool m_insufBalance = false;
    bool m_stayAwake = false;
    bool m_connectable = false;
    const std::shared_ptr<SessionConnection> m_connection;
    const std::shared_ptr<SessionUsage> m_usage;
    MachineStatus m_status = MachineStatus::OFFLINE;
    bool m_connected = false;
    int64_t m_elapsed = 0;
    int64_t m_expiresIn = 0;
    int64_t m_updatedAt = 0;
    std::optional<int32_t> m_cancelAfter;
};

void FromJson(const Json& j, std::shared_ptr<Session>& out);

} // namespace HDS::Client::Models
