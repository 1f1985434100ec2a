/*
 * Groups five transfer texts with an optional promotion, all set at construction and constant
 * afterwards. The JSON types, QString and shared_ptr used here arrive through TopupPromotion.h.
 */
#pragma once
// The bank-transfer details for topping up the balance. Immutable once read.

#include "Models/TopupPromotion.h"

namespace HDS::Client::Models {

class TopupInfo {
public:
    TopupInfo(QString bank_bin, QString bank_name, QString account_id, QString account_name, QString payment_ref,
              std::shared_ptr<TopupPromotion> promotion);
    // The constant members rule out assignment in any case; sharing goes through the shared_ptr
    // that FromJson fills.
    TopupInfo(const TopupInfo&) = delete;
    TopupInfo& operator=(const TopupInfo&) = delete;

    const QString& bank_bin() const { return m_bankBin; }
    const QString& bank_name() const { return m_bankName; }
    // Kept as text, so leading zeros survive, as they do in bank_bin.
    const QString& account_id() const { return m_accountId; }
    const QString& account_name() const { return m_accountName; }
    const QString& payment_ref() const { return m_paymentRef; }
    // Null when no promotion runs.
    const std::shared_ptr<TopupPromotion>& promotion() const { return m_promotion; }

private:
    const QString m_bankBin;
    const QString m_bankName;
    const QString m_accountId;
    const QString m_accountName;
    const QString m_paymentRef;
    // The pointer is constant but the promotion may be shared with other holders.
    const std::shared_ptr<TopupPromotion> m_promotion;
};

void FromJson(const Json& j, std::shared_ptr<TopupInfo>& out);

} // namespace HDS::Client::Models
