/*
 * Holds four values fixed at construction and gives them out through getters; FromJson creates the
 * object and its users share it by shared_ptr.
 */
#pragma once
// One network gateway of the remote hosts. Immutable once read.

#include "Json/ApiJson.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace HDS::Client::Models {

class HostGateway {
public:
    // Three neighbouring parameters are QString, so swapped arguments would still compile.
    HostGateway(int32_t id, QString name, QString gateway, QString isp);
    // Deleting the copy also leaves the class without a move, so HostGatewayList holds pointers,
    // not objects.
    HostGateway(const HostGateway&) = delete;
    HostGateway& operator=(const HostGateway&) = delete;

    int32_t id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& gateway() const { return m_gateway; }
    const QString& isp() const { return m_isp; }

private:
    const int32_t m_id;
    const QString m_name;
    const QString m_gateway;
    const QString m_isp;
};

using HostGatewayList = std::vector<std::shared_ptr<HostGateway>>;

void FromJson(const Json& j, std::shared_ptr<HostGateway>& out);

} // namespace HDS::Client::Models
