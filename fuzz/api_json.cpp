// The service API's JSON replies. The first byte picks the reply type, the
// rest is the reply text, read as the client reads it.

#include "Client/Client.h"
#include "Client/ClientJsonContext.h"
#include "Models/Account.h"
#include "FuzzCheck.h"
#include "Models/GameEntry.h"
#include "Models/HostGateway.h"
#include "Models/MachineType.h"
#include "Models/Notification.h"
#include "Models/Session.h"
#include "Models/SessionUsage.h"
#include "Models/TopupInfo.h"

#include <cmath>

using namespace HDS::Client;

namespace {

// A list read from a reply never holds a missing element.
template <class E>
void CheckList(const std::optional<std::vector<std::shared_ptr<E>>>& list)
{
    // An absent list passes; only a list that was read has its elements checked.
    if (!list) return;
    for (const auto& e : *list) FUZZ_CHECK(e != nullptr);
}

// A model reads as nothing only from the literal null.
template <class T>
void ReadModel(std::string_view text)
{
    const auto& json = ClientJsonContext::Default();
    // Parsed apart from the read so that the document can be compared with the model below.
    const Json doc = ApiJson::Parse(text);
    const auto model = json.ReadValue<std::shared_ptr<T>>(doc);
    // Holds both ways: null must give no model, and anything else must give one or throw.
    FUZZ_CHECK((model == nullptr) == doc.is_null());
}

template <class T>
std::optional<T> Read(std::string_view text)
{
    return ClientJsonContext::Default().Read<std::optional<T>>(text);
}

void ReadReply(uint8_t kind, std::string_view text)
{
    // The remainder gives every byte a case: 17 picks case 3, the rental reply. A new case needs a
    // larger divisor, which also changes the type that existing inputs pick.
    switch (kind % 14) {
    case 0:
        // A reply without an account is accepted; a balance that is present must be neither
        // infinite nor NaN.
        if (const auto auth = Read<Client::AuthResponse>(text); auth && auth->account)
            FUZZ_CHECK(std::isfinite(auth->account->balance()));
        break;
    case 1: ReadModel<Models::Session>(text); break;
    case 2: CheckList(Read<Models::MachineTypeList>(text)); break;
    case 3:
        if (const auto rental = Read<Client::RentalResponse>(text)) {
            CheckList(rental->types);
            if (rental->subscription) CheckList(rental->subscription->types);
        }
        break;
    case 4: CheckList(Read<Models::GameEntryList>(text)); break;
    case 5: ReadModel<Models::TopupInfo>(text); break;
    case 6: CheckList(Read<Models::HostGatewayList>(text)); break;
    case 7: CheckList(Read<Models::NotificationList>(text)); break;
    // No promise is checked on the result here: the read only has to finish or throw JsonError.
    case 8: (void)Read<Client::JoinQueueResponse>(text); break;
    case 9: (void)Read<Client::PollQueueResponse>(text); break;
    case 10: (void)Read<Client::AccountRegistrationResponse>(text); break;
    // The event stream's payloads.
    case 11:
        if (const auto balance = Read<Client::BalanceMessage>(text)) FUZZ_CHECK(std::isfinite(balance->amount));
        break;
    case 12: ReadModel<Models::SessionUsage>(text); break;
    case 13: (void)Read<Client::BroadcastMessage>(text); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no type to pick, and size - 1 would wrap round.
    if (size == 0) return 0;
    try {
        ReadReply(data[0], HDS::Fuzz::Text(data + 1, size - 1));
    } catch (const JsonError&) {
    }
    return 0;
}
