#pragma once
// The figures of the rented session being streamed and its keep-alive
// setting. One shared instance on the UI thread: the session screen fills it
// before connecting, the service's event stream keeps the usage current, and
// the app bar and the overlay show it.

#include "Utils/TimeSource.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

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
    // The service's count of the seconds used so far, as of now. The elapsed
    // time shows it and, while a stream is shown, counts on from it once a
    // second: the service bills and reports whole minutes, so between its
    // reports (the whole first minute) the figure would stand still.
    void SetUsedSeconds(int64_t seconds);
    // How often the elapsed time counts on while a stream is shown.
    static constexpr std::chrono::seconds ElapsedTick{1};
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
    SessionViewModel();
    void ShowElapsed();
    void StoreElapsedTime(const QString& value);
    void FollowStream();

    int32_t m_id = 0;
    QString m_name;
    double m_cost = 0;
    QString m_remainingTime;
    QString m_elapsedTime;
    double m_totalCost = 0;

    // The last count of used seconds and when it came, on the time it came on.
    std::optional<int64_t> m_usedSeconds;
    std::shared_ptr<Utils::TimeSource> m_usedTime;
    Utils::TimeSource::Clock::time_point m_usedAt{};
    std::unique_ptr<Utils::Ticker> m_elapsedTicker;
};

} // namespace HDS::Client::ViewModels
