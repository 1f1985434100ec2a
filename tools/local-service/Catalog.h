#pragma once
// The service's fixed offer: machine types, the game list, host gateways,
// notifications, the bank details for top-ups and the running promotion.
// Replies are built here in the JSON shapes the program reads.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HDS::LocalService {

struct MachineTypeInfo {
    int32_t id = 0;
    std::string name;
    std::string description;
    int32_t cost = 0;          // đồng per hour
    int32_t listCost = 0;      // the undiscounted price (first of "costs"), never below `cost`;
                               // a card shows it struck through when it differs
    std::string color;
    std::string display;
    int32_t premium = 0;       // lowest premium level that may rent it
    int32_t timeoutMs = 0;     // longest session
    std::string cpu, gpu, ram, os;
    int32_t resmax = 0;
};

class Catalog {
public:
    // The smallest balance that a rental needs, in đồng.
    static constexpr int32_t MinBalance = 10'000;
    static constexpr double PromotionPercent = 12.7;

    static const std::vector<MachineTypeInfo>& MachineTypes();
    static const MachineTypeInfo* FindType(int32_t id);
    static nlohmann::json TypeJson(const MachineTypeInfo& t);

    static nlohmann::json Games();
    static nlohmann::json HostGateways();
    // `imageBase` is the service's own address, which serves the pictures.
    static nlohmann::json Notifications(const std::string& imageBase, int64_t nowMs);
    static std::string NotificationImage(int id);
    // `paymentRef` is the account's own transfer reference.
    static nlohmann::json TopUp(const std::string& paymentRef, int64_t nowMs);

    // ISO 8601 in UTC with a Z, to the second.
    static std::string IsoUtc(int64_t epochMs);
};

} // namespace HDS::LocalService
