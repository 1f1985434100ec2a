#include "ViewModels/SessionViewModel.h"

#include "Client/Client.h"
#include "Core/Config.h"
#include "Core/L10N.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"

#include "ViewModels/UiThreadObject.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <cmath>
#include <limits>

namespace HDS::Client::ViewModels {

namespace {
bool SameNumber(double a, double b) { return Utils::SameValue(a, b); }
bool SameText(const QString& a, const QString& b) { return Utils::SameValue(a, b); }
} // namespace

SessionViewModel::SessionViewModel()
{
    // Counts on only while a stream is shown: the session menu that shows
    // the figure is there only then.
    connect(MainViewModel::Instance(), &MainViewModel::RemotingChanged, this, &SessionViewModel::FollowStream);
}

SessionViewModel* SessionViewModel::Instance()
{
    static SessionViewModel* const instance = MoveToUiThread(new SessionViewModel());
    return instance;
}

SessionViewModel* SessionViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

bool SessionViewModel::KeepAlive() const { return Config::Session().KeepAlive; }

void SessionViewModel::SetKeepAlive(bool value)
{
    if (Config::Session().KeepAlive == value) return;
    Config::Session().KeepAlive = value;
    Q_EMIT KeepAliveChanged();
    if (MainViewModel::Instance()->Logged()) Client::UpdateSessionConfig(value);
}

void SessionViewModel::SetId(int32_t value)
{
    if (m_id == value) return;
    m_id = value;
    Q_EMIT IdChanged();
}

void SessionViewModel::SetName(const QString& value)
{
    if (SameText(m_name, value)) return;
    m_name = value;
    Q_EMIT NameChanged();
}

void SessionViewModel::SetCost(double value)
{
    if (SameNumber(m_cost, value)) return;
    m_cost = value;
    Q_EMIT CostChanged();
}

void SessionViewModel::SetRemainingTime(const QString& value)
{
    if (SameText(m_remainingTime, value)) return;
    m_remainingTime = value;
    Q_EMIT RemainingTimeChanged();
}

void SessionViewModel::SetElapsedTime(const QString& value)
{
    // A text set as such stands; no count goes on over it.
    m_usedSeconds.reset();
    m_elapsedTicker.reset();
    StoreElapsedTime(value);
}

void SessionViewModel::StoreElapsedTime(const QString& value)
{
    if (SameText(m_elapsedTime, value)) return;
    m_elapsedTime = value;
    Q_EMIT ElapsedTimeChanged();
}

void SessionViewModel::SetUsedSeconds(int64_t seconds)
{
    m_usedSeconds = seconds;
    m_usedTime = Utils::TimeSource::System();
    m_usedAt = m_usedTime->Now();
    ShowElapsed();
    // The ticks count from the report, so the count turns over as a user's
    // clock would.
    m_elapsedTicker.reset();
    FollowStream();
}

void SessionViewModel::ShowElapsed()
{
    if (!m_usedSeconds) return;
    using std::chrono::duration_cast;
    const int64_t since = duration_cast<std::chrono::seconds>(m_usedTime->Now() - m_usedAt).count();
    int64_t seconds = *m_usedSeconds;
    // A figure near the end of the range stays there rather than wrap.
    if (since > 0 && seconds > std::numeric_limits<int64_t>::max() - since) seconds = std::numeric_limits<int64_t>::max();
    else if (since > 0) seconds += since;
    StoreElapsedTime(Utils::L10N::ShortSeconds(seconds));
}

void SessionViewModel::FollowStream()
{
    if (!m_usedSeconds || !MainViewModel::Instance()->Remoting()) {
        m_elapsedTicker.reset();
        return;
    }
    // Shown again after a while without a stream: from the report on.
    ShowElapsed();
    if (m_elapsedTicker) return;
    m_elapsedTicker = std::make_unique<Utils::Ticker>(
        m_usedTime, std::chrono::duration_cast<std::chrono::milliseconds>(ElapsedTick), [this] { ShowElapsed(); });
    m_elapsedTicker->Start();
}

void SessionViewModel::SetTotalCost(double value)
{
    if (SameNumber(m_totalCost, value)) return;
    m_totalCost = value;
    Q_EMIT TotalCostChanged();
}

} // namespace HDS::Client::ViewModels
