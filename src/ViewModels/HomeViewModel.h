#pragma once
// The signed-in home screen: the hosted rental or session screen, the
// connection chip (NAT test and estimated latency to the ping host), the tip
// line, the top-up bonus and the broadcast messages. It steps aside while a
// stream runs (MainViewModel::Remoting).
//
// Every result that arrives later (session and bonus reads, ping reports, the
// NAT answer) is checked on the UI thread: a result of an older reload, one
// arriving during a stream, or after unload is dropped.

#include "Client/Client.h"
#include "Models/Session.h"
#include "Net/NetworkUtil.h"
#include "Net/PingCallback.h"
#include "Views/HomeHost.h"

#include <QColor>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<HDS::Client::Models::Session>)

namespace HDS::Client::ViewModels {

class HomeViewModel : public QObject, public Views::HomeHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString TipText READ TipText NOTIFY TipTextChanged)
    Q_PROPERTY(int PingValue READ PingValue NOTIFY PingValueChanged)
    Q_PROPERTY(QColor PingColor READ PingColor NOTIFY PingColorChanged)
    Q_PROPERTY(bool NatOpen READ NatOpen NOTIFY NatOpenChanged)
    Q_PROPERTY(QString NatType READ NatType NOTIFY NatTypeChanged)
    Q_PROPERTY(QColor NatColor READ NatColor NOTIFY NatColorChanged)
    Q_PROPERTY(QString TopupBonus READ TopupBonus NOTIFY TopupBonusChanged)
    Q_PROPERTY(QString topupText READ TopupText NOTIFY TopupBonusChanged)
    Q_PROPERTY(bool connectionEnabled READ ConnectionEnabled NOTIFY ConnectionEnabledChanged)
    Q_PROPERTY(ContentKind contentKind READ GetContentKind NOTIFY contentChanged)
    Q_PROPERTY(QVariant session READ SessionVariant NOTIFY contentChanged)
    Q_PROPERTY(int contentSerial READ ContentSerial NOTIFY contentChanged)
public:
    enum class ContentKind { None, Rental, Session };
    Q_ENUM(ContentKind)

    // The colours of the chip.
    static const QColor DarkGray, LightSkyBlue, Gold, LimeGreen, GreenYellow, OrangeRed;

    struct Latency {
        int value;
        QColor color;
        bool operator==(const Latency&) const = default;
    };
    // The chip's estimate for a reported round-trip time (-1 for a failed echo).
    static Latency LatencyFor(int reported);
    // "12%" for a promotion of 12.7 percent; null without a promotion.
    static QString BonusText(const std::shared_ptr<Models::TopupInfo>& info);
    // The text of a broadcast's message box.
    static QString BroadcastText(const Client::BroadcastMessage& message);

    explicit HomeViewModel(QObject* parent = nullptr);
    ~HomeViewModel() override;

    // The view is attached / detached. Load makes this the HomeHost instance,
    // starts the ping, the NAT test, the reload and the broadcast handler.
    Q_INVOKABLE void load();
    Q_INVOKABLE void unload();
    bool Loaded() const { return m_loaded; }

    // HomeHost
    void SetTip(const QString& tip) override;
    void ShowSession(std::shared_ptr<Models::Session> session) override;
    Q_INVOKABLE void Reload() override;

    // The buttons of the bottom bar.
    Q_INVOKABLE void showConnection();
    Q_INVOKABLE void openTopup();
    Q_INVOKABLE void searchApps();

    // How popups open and broadcasts are shown (tests replace them).
    using PopupOpener = std::function<void(const QString& name)>;
    using BroadcastDisplay = std::function<void(const QString& text)>;
    void SetPopupOpener(PopupOpener opener) { m_openPopup = std::move(opener); }
    void SetBroadcastDisplay(BroadcastDisplay display) { m_display = std::move(display); }

    const QString& TipText() const { return m_tipText; }
    int PingValue() const { return m_pingValue; }
    const QColor& PingColor() const { return m_pingColor; }
    bool NatOpen() const { return m_natOpen; }
    const QString& NatType() const { return m_natType; }
    const QColor& NatColor() const { return m_natColor; }
    const QString& TopupBonus() const { return m_topupBonus; }
    QString TopupText() const;
    bool ConnectionEnabled() const { return m_connectionEnabled; }
    ContentKind GetContentKind() const { return m_contentKind; }
    const std::shared_ptr<Models::Session>& CurrentSession() const { return m_session; }
    QVariant SessionVariant() const;
    // Changes with every new hosted screen, so the view creates it anew.
    int ContentSerial() const { return m_contentSerial; }
    // The number of the latest reload.
    quint64 Generation() const { return m_generation; }

    // The posted halves of the ping report and the NAT answer (UI thread).
    void ApplyPing(int reported);
    void ApplyNat(const NetworkUtil::NatResult& result);

Q_SIGNALS:
    void TipTextChanged();
    void PingValueChanged();
    void PingColorChanged();
    void NatOpenChanged();
    void NatTypeChanged();
    void NatColorChanged();
    void TopupBonusChanged();
    void ConnectionEnabledChanged();
    void contentChanged();
    void broadcastShown(const QString& text);

private:
    void SetContent(ContentKind kind, std::shared_ptr<Models::Session> session);
    void SetTopupBonus(const QString& bonus);
    void SetConnectionEnabled(bool enabled);
    void OnRemotingChanged();
    void SubscribePing();
    void UnsubscribePing();
    bool Accepts(quint64 generation) const;
    QCoro::Task<void> ReadBonus(quint64 generation);
    QCoro::Task<void> ReadSession(quint64 generation);

    // Shared with the ping worker, which only posts through it.
    std::shared_ptr<QPointer<HomeViewModel>> m_guard;
    PingCallback m_pingCallback;
    QString m_pingHost;
    bool m_pinging = false;
    bool m_loaded = false;
    uint64_t m_broadcastId = 0;
    QFutureWatcher<NetworkUtil::NatResult>* m_natWatcher = nullptr;
    QMetaObject::Connection m_remotingConnection;
    PopupOpener m_openPopup;
    BroadcastDisplay m_display;

    QString m_tipText;
    int m_pingValue = 0;
    QColor m_pingColor = DarkGray;
    bool m_natOpen = false;
    QString m_natType = QStringLiteral("NAT");
    QColor m_natColor = DarkGray;
    QString m_topupBonus;
    bool m_connectionEnabled = false;
    ContentKind m_contentKind = ContentKind::None;
    std::shared_ptr<Models::Session> m_session;
    int m_contentSerial = 0;
    quint64 m_generation = 0;
};

} // namespace HDS::Client::ViewModels
