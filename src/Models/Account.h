#pragma once
// The signed-in account. Everything is fixed when the sign-in reply is read
// except the balance, which the event stream updates on the UI thread; views
// follow it through balanceChanged.

#include "Json/ApiJson.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace HDS::Client::Models {

class Account : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Accounts come from the service")
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString avatar_url READ avatar_url CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Premium premium READ premium CONSTANT)
    Q_PROPERTY(double balance READ balance WRITE setBalance NOTIFY balanceChanged)

public:
    // Premium level of an account, a rental and a machine type. Numbers the
    // program does not know are kept as they came.
    enum class Premium : int32_t {
        None = 0,
        Quellaris = 1,
        QuellarisPlus = 2,
    };
    Q_ENUM(Premium)

    Account(int32_t id, QString email, QString avatar_url, QString name, Premium premium);

    int32_t id() const { return m_id; }
    const QString& email() const { return m_email; }
    const QString& avatar_url() const { return m_avatarUrl; }
    const QString& name() const { return m_name; }
    Premium premium() const { return m_premium; }

    double balance() const { return m_balance; }
    // Stores and notifies only when the value really changes: NaN equals NaN
    // and 0 equals -0 here.
    void setBalance(double value);

Q_SIGNALS:
    void balanceChanged();

private:
    const int32_t m_id;
    const QString m_email;
    const QString m_avatarUrl;
    const QString m_name;
    const Premium m_premium;
    double m_balance = 0;
};

// Premium is a JSON number only; a string fails.
void FromJson(const Json& j, Account::Premium& out);
Account::Premium ReadPremium(const Json& j, std::string_view what);
// An account lives on the application's main thread once read, whichever
// thread read it, so its notifications reach the views directly.
void FromJson(const Json& j, std::shared_ptr<Account>& out);

} // namespace HDS::Client::Models
