#include "ViewModels/SessionViewModel.h"

#include "Client/Client.h"
#include "Core/Config.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"

#include "ViewModels/UiThreadObject.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <cmath>

namespace HDS::Client::ViewModels {

namespace {
bool SameNumber(double a, double b) { return Utils::SameValue(a, b); }
bool SameText(const QString& a, const QString& b) { return Utils::SameValue(a, b); }
} // namespace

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
    if (SameText(m_elapsedTime, value)) return;
    m_elapsedTime = value;
    Q_EMIT ElapsedTimeChanged();
}

void SessionViewModel::SetTotalCost(double value)
{
    if (SameNumber(m_totalCost, value)) return;
    m_totalCost = value;
    Q_EMIT TotalCostChanged();
}

} // namespace HDS::Client::ViewModels
