/*
 * Turns asynchronous results into the properties and signals that the home view binds to. load()
 * starts the ping subscription, the NAT query, a reload and the broadcast handler, and unload()
 * takes them down again; m_loaded makes a repeated call of either one harmless. Reload() takes a
 * new m_generation, and the two reads it starts compare that number through Accepts() before they
 * change anything. The hosted screen is swapped in SetContent(), which also empties it while a
 * stream runs, until OnRemotingChanged() subscribes and reloads again.
 */
#include "HomeViewModel.h"

#include "Core/AppConfig.h"
#include "Core/Log.h"
#include "Views/Shell/MessageBox.h"
#include "ViewModels/MainViewModel.h"
#include "Views/PopupWindow.h"

#include <QCoreApplication>

namespace HDS::Client::ViewModels {

const QColor HomeViewModel::DarkGray{0xA9, 0xA9, 0xA9};
const QColor HomeViewModel::LightSkyBlue{0x87, 0xCE, 0xFA};
const QColor HomeViewModel::Gold{0xFF, 0xD7, 0x00};
const QColor HomeViewModel::LimeGreen{0x32, 0xCD, 0x32};
const QColor HomeViewModel::GreenYellow{0xAD, 0xFF, 0x2F};
const QColor HomeViewModel::OrangeRed{0xFF, 0x45, 0x00};

namespace {
// The handler key of the home screen's ping subscription.
const char s_pingKey = 0;
} // namespace

HomeViewModel::Latency HomeViewModel::LatencyFor(int v)
{
    if (v < 0 || v >= 1000) return {999, OrangeRed};
    // The chip is labelled an estimate: the echo's own overhead is taken off.
    if (v > 10) v -= 2;
    // The limits apply to the reduced value: a report of 22 becomes 20 and is LimeGreen, while 23
    // becomes 21 and is GreenYellow.
    if (v <= 20) return {v, LimeGreen};
    if (v <= 40) return {v, GreenYellow};
    if (v <= 80) return {v, Gold};
    return {v, OrangeRed};
}

QString HomeViewModel::BonusText(const std::shared_ptr<Models::TopupInfo>& info)
{
    if (!info || !info->promotion()) return {};
    return QString::number(info->promotion()->WholePercent()) + QLatin1Char('%');
}

QString HomeViewModel::BroadcastText(const Client::BroadcastMessage& message)
{
    return message.title + QStringLiteral("\n----------\n\n") + message.message;
}

namespace {
// The worker thread only captures the value and posts; the view model is
// looked up again on the UI thread, so a report after its end is dropped.
PingCallback PostingPing(const void* target, std::weak_ptr<QPointer<HomeViewModel>> weak)
{
    // The report is queued on the application object because the view model may be ending on the
    // UI thread while the worker runs. s_pingKey serves by its address; its value is not used.
    return PingCallback::Keyed(target, &s_pingKey, [weak](int rtt) {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [weak, rtt] {
            if (auto guard = weak.lock(); guard && *guard) (*guard)->ApplyPing(rtt);
        }, Qt::QueuedConnection);
    });
}
} // namespace

// m_guard is declared before m_pingCallback in the class, so it is already built when
// PostingPing() takes a weak pointer from it. Swapping the two members would read it before its
// construction.
HomeViewModel::HomeViewModel(QObject* parent)
    : QObject(parent), m_guard(std::make_shared<QPointer<HomeViewModel>>(this)), m_pingCallback(PostingPing(this, m_guard))
{
    m_openPopup = [](const QString& name) { Views::PopupWindow::Open(name, true); };
    m_display = [](const QString& text) { MessageBox::Display(text, MessageBoxIcon::Info, false); };
}

HomeViewModel::~HomeViewModel()
{
    unload();
    // Reports still queued hold only a weak pointer, so their lock() fails from here on.
    m_guard.reset();
}

void HomeViewModel::load()
{
    if (m_loaded) return;
    // Set before the steps below, because Reload() returns at once while m_loaded is false.
    m_loaded = true;
    SetInstance(this);
    SetConnectionEnabled(false);
    // Kept in a member so that the later unsubscribe names the same host as the subscribe.
    m_pingHost = AppConfig::PingHost();
    SubscribePing();

    m_natWatcher = new QFutureWatcher<NetworkUtil::NatResult>(this);
    connect(m_natWatcher, &QFutureWatcherBase::finished, this, [this, watcher = m_natWatcher] {
        // The watcher comparison drops an answer that belongs to an earlier load. A cancelled
        // query finishes without a result, and asking for one would then be invalid, hence the
        // count.
        if (watcher == m_natWatcher && m_loaded && watcher->future().resultCount() > 0) ApplyNat(watcher->result());
    });
    // Set after the connect, so that a query that ends quickly cannot finish unnoticed.
    m_natWatcher->setFuture(NetworkUtil::QueryNatType());

    Reload();

    std::weak_ptr<QPointer<HomeViewModel>> weak = m_guard;
    m_broadcastId = Client::AddBroadcastReceived([weak](const Client::BroadcastMessage& message) {
        if (auto guard = weak.lock(); guard && *guard && (*guard)->m_loaded) {
            const QString text = BroadcastText(message);
            Q_EMIT (*guard)->broadcastShown(text);
            if ((*guard)->m_display) (*guard)->m_display(text);
        }
    });

    if (auto* main = MainViewModel::Instance())
        m_remotingConnection = connect(main, &MainViewModel::RemotingChanged, this, &HomeViewModel::OnRemotingChanged);
    // Loaded while a stream runs: step aside at once.
    if (MainViewModel::Instance()->Remoting()) {
        UnsubscribePing();
        SetContent(ContentKind::None, nullptr);
    }
}

void HomeViewModel::unload()
{
    if (!m_loaded) return;
    m_loaded = false;
    ClearInstance(this);
    disconnect(m_remotingConnection);
    if (m_broadcastId) Client::RemoveBroadcastReceived(m_broadcastId);
    m_broadcastId = 0;
    // Clears m_pinging too, so ApplyPing() ignores reports that were queued before this point.
    UnsubscribePing();
    if (m_natWatcher) {
        // Cut off first, since deleteLater() leaves the watcher alive until the event loop runs
        // and it could still report.
        m_natWatcher->disconnect(this);
        m_natWatcher->deleteLater();
        m_natWatcher = nullptr;
    }
    // Results still under way belong to no reload any more.
    ++m_generation;
}

void HomeViewModel::SubscribePing()
{
    if (m_pinging) return;
    m_pinging = true;
    NetworkUtil::SubscribePing(m_pingHost, m_pingCallback);
}

void HomeViewModel::UnsubscribePing()
{
    if (!m_pinging) return;
    m_pinging = false;
    NetworkUtil::UnsubscribePing(m_pingHost, m_pingCallback);
}

void HomeViewModel::OnRemotingChanged()
{
    if (!m_loaded) return;
    if (MainViewModel::Instance()->Remoting()) {
        UnsubscribePing();
        ++m_generation; // a read under way must not put a polling screen back
        SetContent(ContentKind::None, nullptr);
    } else {
        SubscribePing();
        Reload();
    }
}

bool HomeViewModel::Accepts(quint64 generation) const
{
    // All three conditions matter: a read may end after unload, after a newer reload, or during a
    // stream that began before the reload.
    return m_loaded && generation == m_generation && !MainViewModel::Instance()->Remoting();
}

void HomeViewModel::Reload()
{
    if (!m_loaded) return;
    const quint64 generation = ++m_generation;
    // The old bonus goes at once, so a read that fails or finds no promotion leaves the plain
    // top-up text.
    SetTopupBonus(QString());
    // Neither task is awaited. Both reads run side by side and may end in either order, which is
    // why each one checks the generation for itself.
    ReadBonus(generation);
    ReadSession(generation);
}

QCoro::Task<void> HomeViewModel::ReadBonus(quint64 generation)
{
    // The object can be destroyed while the read is suspended; the QPointer lives in the coroutine
    // frame and turns null then, so it is tested before any member is used.
    QPointer<HomeViewModel> self(this);
    auto result = co_await Client::GetTopUpInfo();
    if (!self || !self->Accepts(generation)) co_return;
    const QString bonus = BonusText(result.Get());
    if (!bonus.isNull()) self->SetTopupBonus(bonus);
}

QCoro::Task<void> HomeViewModel::ReadSession(quint64 generation)
{
    QPointer<HomeViewModel> self(this);
    auto result = co_await Client::GetSession(false);
    if (!self || !self->Accepts(generation)) co_return;
    if (result.IsFailure()) {
        Log::Info("Home: the session read failed, the content stays: {0}", result.Detail());
        co_return;
    }
    // A read that succeeds without a session means the rental screen, unlike a failure, which
    // leaves the current screen in place.
    if (result.HasValue() && result.Get()) self->ShowSession(result.Get());
    else self->SetContent(ContentKind::Rental, nullptr);
}

void HomeViewModel::SetTip(const QString& tip)
{
    // QString compares null and empty as equal, so isNull() is compared as well; otherwise a
    // change from null to "" would go unnoticed.
    if (m_tipText.isNull() == tip.isNull() && m_tipText == tip) return;
    m_tipText = tip;
    Q_EMIT TipTextChanged();
}

void HomeViewModel::ShowSession(std::shared_ptr<Models::Session> session)
{
    if (!session) return;
    SetContent(ContentKind::Session, std::move(session));
}

void HomeViewModel::SetContent(ContentKind kind, std::shared_ptr<Models::Session> session)
{
    // Every rental or session content is a new screen, even of the same kind.
    if (kind == ContentKind::None && m_contentKind == ContentKind::None) return;
    m_contentKind = kind;
    m_session = std::move(session);
    ++m_contentSerial;
    // Emitted once after kind, session and serial are all set, because the three properties share
    // this signal and the view must not read a mix of old and new.
    Q_EMIT contentChanged();
}

QVariant HomeViewModel::SessionVariant() const
{
    // An invalid QVariant reaches QML as undefined, so the view can test for a missing session.
    if (!m_session) return {};
    return QVariant::fromValue(m_session);
}

QString HomeViewModel::TopupText() const
{
    return m_topupBonus.isNull() ? QStringLiteral("Nạp Tiền") : QStringLiteral("Nạp +") + m_topupBonus;
}

void HomeViewModel::SetTopupBonus(const QString& bonus)
{
    if (m_topupBonus.isNull() == bonus.isNull() && m_topupBonus == bonus) return;
    m_topupBonus = bonus;
    Q_EMIT TopupBonusChanged();
}

void HomeViewModel::SetConnectionEnabled(bool enabled)
{
    if (m_connectionEnabled == enabled) return;
    m_connectionEnabled = enabled;
    Q_EMIT ConnectionEnabledChanged();
}

void HomeViewModel::ApplyPing(int reported)
{
    // A report queued before an unsubscribe can still arrive here; m_pinging is already false
    // then.
    if (!m_loaded || !m_pinging) return;
    const Latency l = LatencyFor(reported);
    if (m_pingValue != l.value) {
        m_pingValue = l.value;
        Q_EMIT PingValueChanged();
    }
    if (m_pingColor != l.color) {
        m_pingColor = l.color;
        Q_EMIT PingColorChanged();
    }
}

void HomeViewModel::ApplyNat(const NetworkUtil::NatResult& result)
{
    if (m_natOpen != result.open) {
        m_natOpen = result.open;
        Q_EMIT NatOpenChanged();
    }
    if (m_natType != QStringLiteral("NAT")) {
        m_natType = QStringLiteral("NAT");
        Q_EMIT NatTypeChanged();
    }
    const QColor color = result.open ? LightSkyBlue : Gold;
    if (m_natColor != color) {
        m_natColor = color;
        Q_EMIT NatColorChanged();
    }
    // The connection popup stays locked from load() until this first answer, whether the NAT is
    // open or not.
    SetConnectionEnabled(true);
}

void HomeViewModel::showConnection()
{
    if (m_connectionEnabled && m_openPopup) m_openPopup(QStringLiteral("NetworkPopup"));
}

void HomeViewModel::openTopup()
{
    if (Client::CheckAccess() && m_openPopup) m_openPopup(QStringLiteral("TopupView"));
}

void HomeViewModel::searchApps()
{
    if (Client::CheckAccess() && m_openPopup) m_openPopup(QStringLiteral("AppsView"));
}

} // namespace HDS::Client::ViewModels
