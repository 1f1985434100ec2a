#pragma once
// The rental screen's state: the machine types and the account's plan, the
// selected type, joining and leaving the queue, the queue clock and position,
// and the hand-over to the session screen once the service has a PC ready.
// One instance per rental screen, on the UI thread. Every await is followed
// by a check that the view model still exists.

#include "Client/Client.h"
#include "Models/MachineType.h"
#include "Utils/AsyncCommand.h"
#include "Utils/TimeSource.h"
#include "ViewModels/RentalQueue.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace HDS::Client::ViewModels {

class RentalViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList Types READ Types NOTIFY TypesChanged)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex NOTIFY SelectedIndexChanged)
    Q_PROPERTY(bool IsReady READ IsReady NOTIFY IsReadyChanged)
    Q_PROPERTY(bool IsLoading READ IsLoading NOTIFY IsLoadingChanged)
    Q_PROPERTY(bool LoadFailed READ LoadFailed NOTIFY LoadFailedChanged)
    Q_PROPERTY(bool CanRent READ CanRent WRITE SetCanRent NOTIFY CanRentChanged)
    Q_PROPERTY(bool InQueue READ InQueue NOTIFY InQueueChanged)
    Q_PROPERTY(bool Preparing READ Preparing NOTIFY PreparingChanged)
    Q_PROPERTY(QString QueuedTime READ QueuedTime NOTIFY QueuedTimeChanged)
    Q_PROPERTY(QString QueuePosition READ QueuePosition NOTIFY QueuePositionChanged)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ReloadCommand READ ReloadCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* JoinQueueCommand READ JoinQueueCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* CancelQueueCommand READ CancelQueueCommand CONSTANT)
public:
    static constexpr std::chrono::milliseconds ReloadMinimum{200};
    static constexpr std::chrono::milliseconds JoinMinimum{1000};
    static constexpr std::chrono::milliseconds CancelMinimum{500};
    static constexpr std::chrono::milliseconds PollPause{1000};
    static constexpr std::chrono::milliseconds ClockTick{1000};

    static constexpr const char* LoadFailedText = "Không tải được dữ liệu từ máy chủ, vui lòng thử lại.";
    static constexpr const char* QueueCancelledText = "Hàng chờ đã bị hủy.";
    static constexpr const char* WaitingText = "Đang chờ máy trống...";

    struct Options {
        std::shared_ptr<Utils::TimeSource> time; // null: the system's
        // Shows a warning and completes when it is closed; empty: a message box.
        std::function<QCoro::Task<void>(QString)> warn;
    };

    explicit RentalViewModel(QObject* parent = nullptr);
    explicit RentalViewModel(Options options, QObject* parent = nullptr);
    ~RentalViewModel() override;

    // "m:ss", or "h:mm:ss" from one hour on (hours are not cut at a day).
    static QString ClockText(int64_t seconds);
    // The position line of a poll answer.
    static QString PositionText(std::optional<int32_t> position, std::optional<int32_t> waiters);
    // The home tip for a plan level.
    static QString TipFor(Models::Account::Premium premium);

    // The view is attached / detached.
    Q_INVOKABLE void load();
    Q_INVOKABLE void unload();

    // The carousel's centring animations: each animated selection begins one
    // (the rent button hides) and reports its end, run through or cut short;
    // only the end of the latest one shows the rent button again. A selection
    // without animation begins none and leaves the latest one as it is.
    Q_INVOKABLE int beginCardAnimation();
    Q_INVOKABLE void cardAnimationEnded(int animation);

    const Models::MachineTypeList& TypesList() const { return m_types; }
    QVariantList Types() const { return m_cards; }
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int value);
    bool IsReady() const { return m_isReady; }
    bool IsLoading() const { return m_isLoading; }
    bool LoadFailed() const { return m_loadFailed; }
    bool CanRent() const { return m_canRent; }
    void SetCanRent(bool value);
    bool InQueue() const { return m_inQueue; }
    bool Preparing() const { return m_preparing; }
    const QString& QueuedTime() const { return m_queuedTime; }
    const QString& QueuePosition() const { return m_queuePosition; }
    // The token of the queue entry, kept by the queue that outlives this screen.
    const QString& QueueToken() const;
    int64_t ElapsedSeconds() const { return m_elapsedSeconds; }

    Utils::AsyncCommand* ReloadCommand() const { return m_reload; }
    Utils::AsyncCommand* JoinQueueCommand() const { return m_join; }
    Utils::AsyncCommand* CancelQueueCommand() const { return m_cancel; }

    QCoro::Task<void> Reload();
    QCoro::Task<void> JoinQueue();
    QCoro::Task<void> CancelQueue();

Q_SIGNALS:
    void TypesChanged();
    // After a reload that brought a list (the carousel rebuilds its cards).
    void typesRebuilt();
    void SelectedIndexChanged();
    void IsReadyChanged();
    void IsLoadingChanged();
    void LoadFailedChanged();
    void CanRentChanged();
    void InQueueChanged();
    void PreparingChanged();
    void QueuedTimeChanged();
    void QueuePositionChanged();

private:
    QCoro::Task<void> ProcessQueue(QString token, RentalQueue::Entry entry, uint64_t serial);
    QCoro::Task<void> Warn(QString text);
    void TimerTick();
    void SetIsReady(bool v);
    void SetIsLoading(bool v);
    void SetLoadFailed(bool v);
    void SetInQueue(bool v);
    void SetPreparing(bool v);
    void SetQueuedTime(const QString& v);
    void SetQueuePosition(const QString& v);

    Options m_options;
    Utils::Ticker m_clock;
    Utils::TimeSource::Clock::time_point m_clockStart{};

    Models::MachineTypeList m_types;
    QVariantList m_cards;
    int m_selectedIndex = 0;
    bool m_isReady = false;
    bool m_isLoading = false;
    bool m_loadFailed = false;
    bool m_canRent = true;
    bool m_inQueue = false;
    bool m_preparing = false;
    QString m_queuedTime = QStringLiteral("0:00");
    QString m_queuePosition;
    int64_t m_elapsedSeconds = 0;
    int m_animations = 0;
    int m_lastAnimation = 0;
    // The queue entry the clock and InQueue belong to; a new join or a
    // cancel moves it on, so an older poll loop leaves them alone.
    uint64_t m_queueSerial = 0;
    bool m_loaded = false;

    Utils::AsyncCommand* m_reload;
    Utils::AsyncCommand* m_join;
    Utils::AsyncCommand* m_cancel;
};

} // namespace HDS::Client::ViewModels
