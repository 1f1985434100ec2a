/*
 * Builds an Account from the sign-in JSON and reports changes of its balance. The reader checks
 * the object, takes the fixed fields through the constructor, sets the balance and moves the new
 * object to the application's thread before handing it over.
 */
#include "Models/Account.h"

#include "Json/JsonObjectReader.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace HDS::Client::Models {

Account::Account(int32_t id, QString email, QString avatar_url, QString name, Premium premium)
    : m_id(id), m_email(std::move(email)), m_avatarUrl(std::move(avatar_url)), m_name(std::move(name)), m_premium(premium)
{
}

void Account::setBalance(double value)
{
    // NaN never compares equal to itself, so without the second test each repeated NaN would
    // notify again.
    const bool same = value == m_balance || (std::isnan(value) && std::isnan(m_balance));
    if (same)
        return;
    m_balance = value;
    Q_EMIT balanceChanged();
}

Account::Premium ReadPremium(const Json& j, std::string_view what)
{
    // ApiJson::Int32 would also take a string such as "1", so strings are refused first.
    if (!j.is_number())
        ApiJson::Fail(what, "expected a number");
    return Account::Premium(ApiJson::Int32(j, what));
}

void FromJson(const Json& j, Account::Premium& out)
{
    out = ReadPremium(j, "Premium");
}

void FromJson(const Json& j, std::shared_ptr<Account>& out)
{
    // Cleared first, so a read that throws leaves no earlier account behind.
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "Account");
    o.Require({"name"});
    const Json* premium = o.Find("premium");
    auto account = std::make_shared<Account>(o.Int32("id"), o.Text("email"), o.Text("avatar_url"), o.Text("name"),
                                             premium ? ReadPremium(*premium, o.Path("premium")) : Account::Premium::None);
    if (o.Find("balance"))
        account->setBalance(o.Double("balance"));
    // A QObject can only be pushed away from the thread it lives in, so this is done here, on the
    // thread that created it. Without an application object it stays there.
    if (auto* app = QCoreApplication::instance(); app && account->thread() != app->thread())
        account->moveToThread(app->thread());
    out = std::move(account);
}

} // namespace HDS::Client::Models
