/*
 * Builds the bank-transfer details from JSON in a single constructor call, together with the
 * nested promotion if there is one.
 */
#include "Models/TopupInfo.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

TopupInfo::TopupInfo(QString bank_bin, QString bank_name, QString account_id, QString account_name, QString payment_ref,
                     std::shared_ptr<TopupPromotion> promotion)
    : m_bankBin(std::move(bank_bin)), m_bankName(std::move(bank_name)), m_accountId(std::move(account_id)),
      m_accountName(std::move(account_name)), m_paymentRef(std::move(payment_ref)), m_promotion(std::move(promotion))
{
}

void FromJson(const Json& j, std::shared_ptr<TopupInfo>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "TopupInfo");
    // The promotion is not listed, since a reply without one is still complete.
    o.Require({"bank_bin", "bank_name", "account_id", "account_name", "payment_ref"});
    // The first five arguments are all QString, so their order must be checked by hand against the
    // constructor; the compiler would accept a payment_ref in place of an account_id.
    out = std::make_shared<TopupInfo>(o.Text("bank_bin"), o.Text("bank_name"), o.Text("account_id"), o.Text("account_name"),
                                      o.Text("payment_ref"), o.Get<std::shared_ptr<TopupPromotion>>("promotion"));
}

} // namespace HDS::Client::Models
