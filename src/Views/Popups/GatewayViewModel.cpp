/*
 * Loads the gateways once per chooser and turns the user's choice into a message to the remote PC.
 * load() starts a coroutine whose result goes to ShowGateways, and that stored list is what
 * selectISP filters and applyChange searches. The interface deals in gateway names, while the
 * remote PC reports and receives the gateway() text, so both ends translate through the list. The
 * setters signal only on a real change, and they also signal the properties computed from theirs.
 */
#include "Views/Popups/GatewayViewModel.h"

#include "Client/Client.h"
#include "Remote/CoreRemote.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"

namespace HDS::Client::Views::Popups {

using Utils::SetIfChanged;

GatewayViewModel::GatewayViewModel(QObject* parent) : QObject(parent) {}

void GatewayViewModel::load(QWindow* window)
{
    m_window = window;
    Load();
}

QCoro::Task<void> GatewayViewModel::Load()
{
    // The chooser can be destroyed while the read is awaited, so no member may be touched after
    // the co_await until this pointer has been checked.
    QPointer<GatewayViewModel> self(this);
    // Every failure of the read is the empty list.
    auto result = co_await Client::GetHostGateways();
    if (!self) co_return;
    self->ShowGateways(std::move(result).Get());
}

void GatewayViewModel::ShowGateways(Models::HostGatewayList list)
{
    // Stored before the signal, because Loaded is answered from whether this optional holds a
    // list.
    m_hostGateways = std::move(list);
    Q_EMIT LoadedChanged();
    const std::optional<QString> reported = CoreRemote::GetHostGateway();
    QString current;
    bool found = false;
    for (const auto& g : *m_hostGateways) {
        if (g && reported && g->gateway() == *reported) {
            current = g->name();
            found = true;
            break;
        }
    }
    // A reported gateway that is not in the list is shown by its own text. With nothing reported,
    // the null text replaces the initial NotAvailable.
    SetCurrentGateway(found ? current : reported.value_or(QString()));
}

void GatewayViewModel::SetSelectedISP(const QString& value)
{
    if (!SetIfChanged(m_selectedIsp, value)) return;
    Q_EMIT SelectedISPChanged();
}

void GatewayViewModel::SetSelectedGateway(const QString& value)
{
    if (!SetIfChanged(m_selectedGateway, value)) return;
    Q_EMIT SelectedGatewayChanged();
    Q_EMIT SelectedIndexChanged();
    Q_EMIT CanApplyChanged();
}

void GatewayViewModel::SetCurrentGateway(const QString& value)
{
    if (!SetIfChanged(m_currentGateway, value)) return;
    Q_EMIT CurrentGatewayChanged();
}

void GatewayViewModel::SetGatewayList(std::optional<QStringList> list)
{
    const bool has = list.has_value();
    // Having no list differs from having an empty one: going from none to an empty list still
    // signals, since HasGatewayList changes although GatewayList reads empty both times.
    if (has == m_hasGatewayList && (!has || *list == m_gatewayList)) return;
    m_hasGatewayList = has;
    m_gatewayList = has ? *list : QStringList();
    Q_EMIT GatewayListChanged();
    Q_EMIT SelectedIndexChanged();
}

QString GatewayViewModel::CurrentText() const { return QStringLiteral("Đang sử dụng: %1").arg(m_currentGateway); }

bool GatewayViewModel::CanApply() const
{
    return !m_selectedIsp.isEmpty() && !m_selectedGateway.isEmpty() && m_selectedGateway != m_currentGateway;
}

void GatewayViewModel::selectISP(const QString& isp)
{
    SetSelectedISP(isp);
    // Back to "no list" first, so that a provider picked before the gateways are loaded, or when
    // there are none, leaves HasGatewayList false.
    SetGatewayList(std::nullopt);
    if (!m_hostGateways || m_hostGateways->empty()) return;
    QStringList names;
    for (const auto& g : *m_hostGateways)
        if (g && g->isp().compare(isp, Qt::CaseInsensitive) == 0) names.append(g->name());
    SetGatewayList(names);
    SetSelectedGateway(names.isEmpty() ? QString() : names.first());
    // CanApply also depends on the provider, and SetSelectedGateway stays silent when the
    // preselected name is the one already chosen.
    Q_EMIT CanApplyChanged();
}

void GatewayViewModel::applyChange()
{
    std::shared_ptr<Models::HostGateway> chosen;
    if (m_hostGateways) {
        for (const auto& g : *m_hostGateways) {
            if (g && g->name() == m_selectedGateway) {
                chosen = g;
                break;
            }
        }
    }
    // With no stream, or no entry of the selected name, nothing is sent and the current gateway
    // stays as it was, but the window still closes. After sending, the choice counts as current at
    // once, without waiting for an answer.
    if (chosen && MainViewModel::Instance()->Remoting()) {
        CoreRemote::SendMessage(CoreRemote::HostGatewayMessage, chosen->gateway());
        SetCurrentGateway(m_selectedGateway);
        Q_EMIT CanApplyChanged();
    }
    if (m_window) m_window->close();
}

} // namespace HDS::Client::Views::Popups
