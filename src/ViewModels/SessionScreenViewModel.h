#pragma once
// The session screen's state: the rented machine's name, price, hardware and
// badges, the boot steps driven by the machine status, the usage figures, the
// closed state with its reason, and the automatic connect countdown. Filled
// once from the session (Init), then kept current by a 1 s poll while the
// screen is shown. Its two commands connect to the session and close it.
// UI thread only; every await is followed by a check that it still exists.

#include "Models/Session.h"
#include "Views/Shell/MessageBox.h"
#include "Remote/CoreRemote.h"
#include "Utils/AsyncCommand.h"
#include "Utils/TimeSource.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace HDS::Client::ViewModels {

class SessionScreenViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int SessionId READ SessionId NOTIFY SessionIdChanged)
    Q_PROPERTY(QString SessionName READ SessionName NOTIFY SessionNameChanged)
    Q_PROPERTY(QString TypeName READ TypeName NOTIFY TypeNameChanged)
    Q_PROPERTY(QString TypePrice READ TypePrice NOTIFY TypePriceChanged)
    Q_PROPERTY(QString TypeSpecs READ TypeSpecs NOTIFY TypeSpecsChanged)
    Q_PROPERTY(QColor TypeColor READ TypeColor NOTIFY TypeColorChanged)
    Q_PROPERTY(QColor BadgeColor READ BadgeColor NOTIFY TypeColorChanged)
    Q_PROPERTY(int Step READ Step NOTIFY StepsChanged)
    Q_PROPERTY(int NextStep READ NextStep NOTIFY StepsChanged)
    Q_PROPERTY(QString StepText READ StepText NOTIFY StepsChanged)
    Q_PROPERTY(QString NextStepText READ NextStepText NOTIFY StepsChanged)
    Q_PROPERTY(bool StepLoading READ StepLoading NOTIFY StepsChanged)
    Q_PROPERTY(bool NextStepLoading READ NextStepLoading NOTIFY StepsChanged)
    Q_PROPERTY(bool CanConnect READ CanConnect NOTIFY CanConnectChanged)
    Q_PROPERTY(bool Closed READ Closed NOTIFY ClosedChanged)
    Q_PROPERTY(QString ClosedReason READ ClosedReason NOTIFY ClosedReasonChanged)
    Q_PROPERTY(QColor ClosedColor READ ClosedColor NOTIFY ClosedColorChanged)
    Q_PROPERTY(QString UsageTotal READ UsageTotal NOTIFY UsageChanged)
    Q_PROPERTY(QString UsageSeconds READ UsageSeconds NOTIFY UsageChanged)
    Q_PROPERTY(QString UsageRemaining READ UsageRemaining NOTIFY UsageChanged)
    Q_PROPERTY(QString UsageSummary READ UsageSummary NOTIFY UsageChanged)
    Q_PROPERTY(QString ExpiresAfter READ ExpiresAfter NOTIFY ExpiresAfterChanged)
    Q_PROPERTY(QVariant CancelAfter READ CancelAfterVariant NOTIFY CancelAfterChanged)
    Q_PROPERTY(QVariant ConnectAfter READ ConnectAfterVariant NOTIFY ConnectAfterChanged)
    Q_PROPERTY(QString CloseText READ CloseText NOTIFY CloseTextChanged)
    Q_PROPERTY(bool AutoConnect READ AutoConnect WRITE SetAutoConnect NOTIFY AutoConnectChanged)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ConnectCommand READ ConnectCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* CloseSessionCommand READ CloseSessionCommand CONSTANT)
public:
    static constexpr std::chrono::milliseconds PollInterval{1000};
    static constexpr std::chrono::milliseconds PollCutOff{800};
    static constexpr std::chrono::seconds AutoConnectDelay{6};
    static constexpr std::chrono::milliseconds CloseMinimum{1000};
    static constexpr std::chrono::seconds RemoteConnectLimit{20};

    static constexpr const char* ReadFailedText = "Không tải được dữ liệu từ máy chủ, vui lòng thử lại.";
    static constexpr const char* SignOutText = "Có gì đó sai sai, vui lòng đăng nhập lại.";
    static constexpr const char* InsufBalanceText = "Vui lòng nạp thêm để tiếp tục.";
    static constexpr const char* NotReadyText = "Máy chưa sẵn sàng để kết nối.";
    static constexpr const char* CloseConfirmText =
        "Bạn chắc chắn muốn đóng phiên thuê PC này?\n\nSau khi đóng, máy thuê sẽ mất hết dữ liệu và không thể khôi phục.";
    static constexpr const char* CloseFailedText = "Không thể đóng phiên, vui lòng thử lại.";
    static constexpr const char* TipText = "Bạn đang trong Phiên thuê PC.";

    struct Options {
        std::shared_ptr<Utils::TimeSource> time; // null: the system's
        // Shows a box and completes with its answer; empty: MessageBox::Display.
        std::function<QCoro::Task<bool>(QString, MessageBoxIcon, bool)> display;
        // Signs out with a message; empty: MainViewModel::SignOut.
        std::function<QCoro::Task<void>(QString)> signOut;
    };

    // What a connect hands to the remote view, and why it goes without a relay.
    struct RelayChoice {
        std::optional<CoreRemote::TurnServer> server;
        QString reason; // English, for the log; empty when the relay is used or off
    };
    static RelayChoice ChooseRelay(bool enabled, const std::shared_ptr<Models::SessionConnection>& connection,
                                   const QString& user, const QString& password);
    // The closed-state line and colour for a reason code (invalid colour: none).
    static std::pair<QString, QColor> ClosedReasonFor(const QString& code);

    explicit SessionScreenViewModel(QObject* parent = nullptr);
    explicit SessionScreenViewModel(Options options, QObject* parent = nullptr);
    ~SessionScreenViewModel() override;

    void Init(const std::shared_ptr<Models::Session>& session);
    // For QML: the `session` property the home screen hands over.
    Q_INVOKABLE void init(const QVariant& session);
    // The view is attached (starts the poll unless closed, sets the tip) /
    // detached (stops the poll).
    Q_INVOKABLE void load();
    Q_INVOKABLE void unload();
    void StartPoll();
    void StopPoll();
    bool IsPolling() const { return m_poll.IsRunning(); }
    Q_INVOKABLE void openMainMenu();

    int SessionId() const { return m_sessionId; }
    const QString& SessionName() const { return m_sessionName; }
    const QString& TypeName() const { return m_typeName; }
    const QString& TypePrice() const { return m_typePrice; }
    const QString& TypeSpecs() const { return m_typeSpecs; }
    const QColor& TypeColor() const { return m_typeColor; }
    QColor BadgeColor() const;
    int Step() const { return m_step; }
    int NextStep() const { return m_nextStep; }
    const QString& StepText() const { return m_stepText; }
    const QString& NextStepText() const { return m_nextStepText; }
    bool StepLoading() const { return m_stepLoading; }
    bool NextStepLoading() const { return m_nextStepLoading; }
    bool CanConnect() const { return m_canConnect; }
    bool Closed() const { return m_closed; }
    const QString& ClosedReason() const { return m_closedReason; }
    const QColor& ClosedColor() const { return m_closedColor; }
    const QString& UsageTotal() const { return m_usageTotal; }
    const QString& UsageSeconds() const { return m_usageSeconds; }
    const QString& UsageRemaining() const { return m_usageRemaining; }
    const QString& UsageSummary() const { return m_usageSummary; }
    const QString& ExpiresAfter() const { return m_expiresAfter; }
    std::optional<int32_t> CancelAfter() const { return m_cancelAfter; }
    std::optional<int32_t> ConnectAfter() const { return m_connectAfter; }
    QVariant CancelAfterVariant() const { return m_cancelAfter ? QVariant(*m_cancelAfter) : QVariant(); }
    QVariant ConnectAfterVariant() const { return m_connectAfter ? QVariant(*m_connectAfter) : QVariant(); }
    QString CloseText() const;
    bool AutoConnect() const;
    void SetAutoConnect(bool value);
    bool HasConnected() const { return m_hasConnected; }
    bool CountdownArmed() const { return m_autoConnectAt.has_value(); }

    Utils::AsyncCommand* ConnectCommand() const { return m_connect; }
    Utils::AsyncCommand* CloseSessionCommand() const { return m_close; }

    QCoro::Task<void> Connect();
    QCoro::Task<void> CloseSession();
    // One poll (what each tick runs); completes when it has been applied.
    QCoro::Task<void> Tick();

    void UpdateStep(Models::MachineStatus status, bool connectable);
    void UpdateUsage(const std::shared_ptr<Models::SessionUsage>& usage);
    void UpdateClosed(const Models::Session& session);
    void SyncSession(const Models::Session& session);

Q_SIGNALS:
    void SessionIdChanged();
    void SessionNameChanged();
    void TypeNameChanged();
    void TypePriceChanged();
    void TypeSpecsChanged();
    void TypeColorChanged();
    void StepsChanged();
    void CanConnectChanged();
    void ClosedChanged();
    void ClosedReasonChanged();
    void ClosedColorChanged();
    void UsageChanged();
    void ExpiresAfterChanged();
    void CancelAfterChanged();
    void ConnectAfterChanged();
    void CloseTextChanged();
    void AutoConnectChanged();

private:
    QCoro::Task<bool> Display(QString text, MessageBoxIcon icon, bool confirm);
    void Countdown();
    void SpendCountdown();
    void SetClosed(bool v);
    void SetCanConnect(bool v);
    void SetCancelAfter(std::optional<int32_t> v);
    void SetConnectAfter(std::optional<int32_t> v);
    void SetExpiresAfter(int64_t expiresIn);
    void SetClosedReason(const QString& text, const QColor& color);

    Options m_options;
    Utils::Ticker m_poll;
    bool m_pollBusy = false;
    // Counted up by every stop of the poll: a read that began before the stop
    // is not applied.
    uint64_t m_pollGeneration = 0;
    Http::CancelToken m_pollCancel;
    uint64_t m_signOutStep = 0;

    int32_t m_sessionId = 0;
    QString m_sessionName;
    QString m_typeName;
    QString m_typePrice;
    QString m_typeSpecs;
    QColor m_typeColor;
    int m_step = 1;
    int m_nextStep = 2;
    QString m_stepText = QStringLiteral("Đang khởi động máy...");
    QString m_nextStepText = QStringLiteral("Tải hệ thống");
    bool m_stepLoading = false;
    bool m_nextStepLoading = false;
    bool m_canConnect = false;
    bool m_closed = false;
    QString m_closedReason;
    QColor m_closedColor;
    QString m_usageTotal;
    QString m_usageSeconds;
    QString m_usageRemaining;
    QString m_usageSummary;
    QString m_expiresAfter;
    std::optional<int32_t> m_cancelAfter;
    std::optional<int32_t> m_connectAfter;

    int64_t m_lastUpdate = 0;
    bool m_hasConnected = false;
    std::optional<Utils::TimeSource::Clock::time_point> m_autoConnectAt;
    bool m_loaded = false;

    Utils::AsyncCommand* m_connect;
    Utils::AsyncCommand* m_close;
};

} // namespace HDS::Client::ViewModels
