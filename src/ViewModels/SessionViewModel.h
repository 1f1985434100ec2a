#pragma once
// The figures of the rented session being streamed and its keep-alive
// setting. One shared instance on the UI thread: the session screen fills it
// before connecting, the service's event stream keeps the usage current, and
// the app bar and the overlay show it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class SessionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool KeepAlive READ KeepAlive WRITE SetKeepAlive NOTIFY KeepAliveChanged)
    Q_PROPERTY(int Id READ Id WRITE SetId NOTIFY IdChanged)
    Q_PROPERTY(QString Name READ Name WRITE SetName NOTIFY NameChanged)
    Q_PROPERTY(double Cost READ Cost WRITE SetCost NOTIFY CostChanged)
    Q_PROPERTY(QString RemainingTime READ RemainingTime WRITE SetRemainingTime NOTIFY RemainingTimeChanged)
    Q_PROPERTY(QString ElapsedTime READ ElapsedTime WRITE SetElapsedTime NOTIFY ElapsedTimeChanged)
    Q_PROPERTY(double TotalCost READ TotalCost WRITE SetTotalCost NOTIFY TotalCostChanged)
public:
    static SessionViewModel* Instance();
    // The QML singleton is the shared instance.
    static SessionViewModel* create(QQmlEngine*, QJSEngine*);

    // The saved setting; a change is stored (not saved to disk) and, while
    // signed in, sent to the service without waiting.
    bool KeepAlive() const;
    void SetKeepAlive(bool value);

    int32_t Id() const { return m_id; }
    void SetId(int32_t value);
    const QString& Name() const { return m_name; }
    void SetName(const QString& value);
    double Cost() const { return m_cost; }
    void SetCost(double value);
    const QString& RemainingTime() const { return m_remainingTime; }
    void SetRemainingTime(const QString& value);
    const QString& ElapsedTime() const { return m_elapsedTime; }
    void SetElapsedTime(const QString& value);
    double TotalCost() const { return m_totalCost; }
    void SetTotalCost(double value);

Q_SIGNALS:
    void KeepAliveChanged();
    void IdChanged();
    void NameChanged();
    void CostChanged();
    void RemainingTimeChanged();
    void ElapsedTimeChanged();
    void TotalCostChanged();

private:
    SessionViewModel() = default;

    int32_t m_id = 0;
    QString m_name;
    double m_cost = 0;
    QString m_remainingTime;
    QString m_elapsedTime;
    double m_totalCost = 0;
};

} // namespace HDS::Client::ViewModels
