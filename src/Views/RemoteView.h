#pragma once
// The remote view's controller: carries a stream from the connection attempt
// to its end. It shows the connecting screen while an attempt runs, waits
// for the native video view, pushes the stored settings at stream start,
// turns status codes into actions and messages, runs the hot-key commands,
// and calls the start and stop callbacks other screens registered. One
// instance on the UI thread; QML reaches it as the singleton RemoteViewController, and
// the shell through MainViewModel's remote hook (InstallHook).

#include "Net/Http/CancelToken.h"
#include "Remote/AppCommand.h"
#include "Views/ConnectAttempt.h"
#include "Remote/CoreRemote.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::Views {

class RemoteView : public QObject {
    Q_OBJECT
    // The markup of the view is Views/RemoteView.qml; QML reaches this
    // controller under its own name.
    QML_NAMED_ELEMENT(RemoteViewController)
    QML_SINGLETON
    // The view is shown: from the start of an attempt until it fails or the stream ends.
    Q_PROPERTY(bool Visible READ Visible NOTIFY VisibleChanged)
public:
    // An attempt ends after this, or when the user cancels.
    static constexpr std::chrono::milliseconds ConnectLimit{20000};
    // A connected stream waits this long for the native video view.
    static constexpr std::chrono::milliseconds ReadyLimit{10000};
    // The status of an attempt whose video view never came.
    static constexpr int32_t NoViewStatus = -6;
    static constexpr int TipMs = 5000;
    static constexpr int ZoomMin = 80;
    static constexpr int ZoomMax = 150;
    static constexpr int ZoomReset = 100;
    static constexpr int ZoomStep = 2;

    struct Timing {
        std::chrono::milliseconds Connect = ConnectLimit;
        std::chrono::milliseconds Ready = ReadyLimit;
    };
    static void SetTimingForTesting(const Timing& timing);

    static RemoteView* Instance();
    static RemoteView* create(QQmlEngine*, QJSEngine*);
    // Makes this view the remote view of the shell (MainViewModel's hook).
    static void InstallHook();

    bool Visible() const { return m_visible; }

    // One connection attempt; completes when its outcome has been handled
    // (the stream started, or the failure message was closed). An error of
    // the session layer ends the task with it, after the view has gone back
    // to idle.
    QCoro::Task<void> Connect(QString signalHost, QString sessionId, QString peerId,
                              std::optional<CoreRemote::TurnServer> relay);
    // Ends the stream. Off the UI thread it posts itself and returns.
    void Disconnect();
    // The user's own disconnect of a connected stream; nothing otherwise. A
    // stream still waiting for its video view is cancelled for good.
    void PromptDisconnect();
    // The user's own end of whatever runs: a connected stream, or an attempt
    // still connecting or waiting for its video view (cancelled for good);
    // completes once it has ended.
    QCoro::Task<void> EndByUser();
    // Where the current attempt stands (Idle when none runs).
    ConnectAttempt::State AttemptState() const;

    // Start and stop callbacks of a control; a second call replaces the
    // pair; the registration ends when the control is destroyed.
    void Subscribe(QObject* control, std::function<void()> onStart, std::function<void()> onStop);
    int SubscriptionCount() const { return int(m_events.size()); }

    // The stream's start and stop steps.
    void LoadConfig();
    void StartSession();
    void StopSession();

    // "ClientChanged" pushes the client video configuration, "HostChanged"
    // sends the host one; any other name does nothing.
    void ViewModelPropertyChanged(const QString& name);
    // A hot-key command of the video view (UI thread).
    void OnAppCommand(AppCommand command);
    // Step of the zoom in percent; ZoomReset goes back to 100 %.
    void SetZoomLevel(int step);
    // (status + 65536) in upper-case hexadecimal, with the known reasons.
    static QString DumpStatusError(int32_t status);

    bool UserCancelled() const { return m_userCancelled.load(); }
    // CoreRemote's status event, on the status loop's thread: decides with
    // UserCancelled as it is now and posts the action to the UI thread.
    void ClientStatusChanged(int32_t status, const CoreRemote::Metrics& metrics);

    // The native video view host reports that the view exists (Ready), or
    // that it is gone with the main window.
    void SetViewReady(bool ready);
    bool ViewReady() const { return m_viewReady; }

Q_SIGNALS:
    void VisibleChanged();
    void ViewReadyChanged();
    // The stream started or stopped (after the callbacks ran).
    void SessionStarted();
    void SessionStopped();

private:
    RemoteView();
    void SetVisible(bool value);
    void PostDrop(uint64_t stream, int32_t status, QString text, bool warning);
    QCoro::Task<void> DropAndExplain(int32_t status, QString text, bool warning);
    QCoro::Task<bool> AwaitViewReady(std::shared_ptr<ConnectAttempt> attempt);
    // Ends the current attempt without a stream: the session layer is
    // disconnected, the view hidden; the failure box unless it was cancelled.
    QCoro::Task<void> FailAttempt(std::shared_ptr<ConnectAttempt> attempt, int32_t status);
    bool IsCurrent(const std::shared_ptr<ConnectAttempt>& attempt) const { return attempt == m_attempt; }

    bool m_visible = false;
    bool m_viewReady = false;
    std::shared_ptr<ConnectAttempt> m_attempt;
    uint64_t m_attempts = 0;
    std::atomic<bool> m_userCancelled{false};
    // The stream the handlers belong to: counted up at every start, running
    // from its start steps to its stop steps. Read on the status thread.
    std::atomic<uint64_t> m_stream{0};
    std::atomic<bool> m_streaming{false};
    // The stream whose drop was posted: later reports of it are not.
    std::atomic<uint64_t> m_dropPosted{0};
    struct Registration {
        std::function<void()> onStart;
        std::function<void()> onStop;
        QMetaObject::Connection destroyed;
    };
    std::map<QObject*, Registration> m_events;
    std::optional<CoreRemote::SubscriptionId> m_statusSubscription;
    int m_appCommandSubscription = 0;
};

} // namespace HDS::Client::Views
