/*
 * Keeps a lookup table from C++ types to the JSON names of the types the service API exchanges.
 * The private constructor fills it once, reached through Default, and GetTypeInfo then only looks
 * types up in it. Reading and writing do not pass through the table: the templates Read, ReadValue
 * and Write pick a FromJson or ToJson overload at compile time, so a line in the table does not by
 * itself make a type readable.
 */
#include "Client/ClientJsonContext.h"

#include "Client/Client.h"
#include "Models/Account.h"
#include "Models/GameEntry.h"
#include "Models/HostGateway.h"
#include "Models/MachineStatus.h"
#include "Models/MachineType.h"
#include "Models/Notification.h"
#include "Models/Session.h"
#include "Models/SessionConnection.h"
#include "Models/SessionUsage.h"
#include "Models/TopupInfo.h"
#include "Models/TopupPromotion.h"

#include <unordered_map>

namespace HDS::Client {

// The fixed table of the types this context reads and writes: built once,
// never changed, so lookups need no lock.
struct ClientJsonContext::Table {
    // Keyed by the exact type, so double and std::optional<double> are two entries with two names.
    std::unordered_map<std::type_index, TypeInfo> byType;
};

namespace {
using namespace Models;

ClientJsonContext::Table* BuildTable()
{
    auto* t = new ClientJsonContext::Table;
    // The entry keeps only a view of the name, so pass a string literal. A second add of the same
    // type changes nothing, since emplace leaves the first entry in place.
    auto add = [t](std::type_index type, std::string_view name) { t->byType.emplace(type, ClientJsonContext::TypeInfo{name}); };
    add(typeid(Account), "Account");
    add(typeid(Account::Premium), "Premium");
    add(typeid(GameEntry), "GameEntry");
    add(typeid(HostGateway), "HostGateway");
    add(typeid(Models::Notification), "Notification");
    add(typeid(MachineStatus), "MachineStatus");
    add(typeid(MachineType), "MachineType");
    add(typeid(Session), "Session");
    add(typeid(SessionConnection), "SessionConnection");
    add(typeid(SessionUsage), "SessionUsage");
    add(typeid(TopupInfo), "TopupInfo");
    add(typeid(TopupPromotion), "TopupPromotion");
    // A list is found under its own type: GameEntry gives "GameEntry", while GameEntryList gives
    // "IListGameEntry".
    add(typeid(GameEntryList), "IListGameEntry");
    add(typeid(HostGatewayList), "IListHostGateway");
    add(typeid(MachineTypeList), "IListMachineType");
    add(typeid(NotificationList), "IListNotification");
    add(typeid(Client::AuthResponse), "AuthResponse");
    add(typeid(Client::RentalResponse), "RentalResponse");
    add(typeid(Client::RentalResponse::Subscription), "Subscription");
    add(typeid(Client::JoinQueuePayload), "JoinQueuePayload");
    add(typeid(Client::JoinQueueResponse), "JoinQueueResponse");
    add(typeid(Client::PollQueueResponse), "PollQueueResponse");
    add(typeid(Client::SessionConfig), "SessionConfig");
    add(typeid(Client::RegisterAccountPayload), "RegisterAccountPayload");
    add(typeid(Client::ForgotPasswordPayload), "ForgotPasswordPayload");
    add(typeid(Client::AccountRegistrationResponse), "AccountRegistrationResponse");
    add(typeid(Client::BalanceMessage), "BalanceMessage");
    add(typeid(Client::BroadcastMessage), "BroadcastMessage");
    add(typeid(bool), "Boolean");
    add(typeid(double), "Double");
    add(typeid(std::optional<double>), "NullableDouble");
    add(typeid(QDateTime), "DateTime");
    add(typeid(std::optional<QDateTime>), "NullableDateTime");
    add(typeid(int32_t), "Int32");
    add(typeid(std::optional<int32_t>), "NullableInt32");
    add(typeid(std::vector<int32_t>), "Int32Array");
    add(typeid(int64_t), "Int64");
    add(typeid(QString), "String");
    return t;
}
} // namespace

ClientJsonContext::ClientJsonContext() : m_table(BuildTable()) {}

const ClientJsonContext& ClientJsonContext::Default()
{
    // Deliberately never destroyed: readers on pool threads may still use it
    // while the process exits.
    static const ClientJsonContext* instance = new ClientJsonContext();
    return *instance;
}

const ClientJsonContext::TypeInfo* ClientJsonContext::GetTypeInfo(std::type_index type) const
{
    auto it = m_table->byType.find(type);
    // The pointer leads into the map and stays good for the life of the process, as the table is
    // neither changed nor freed after it is built. A type without an entry, such as float, gives
    // null.
    return it == m_table->byType.end() ? nullptr : &it->second;
}

} // namespace HDS::Client
