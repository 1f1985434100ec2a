/*
 * Drives a search popup through one catalogue read per opening and local filtering afterwards.
 * load and retry start Read, which suspends while the reply is awaited; unload cancels it and
 * resets the state. Each read takes a number from m_readNumber, and one that resumes late finds a
 * different number and leaves everything as it is.
 */
#include "AppsViewModel.h"

#include "Client/Client.h"
#include "GameSearch.h"
#include "Core/Log.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <qcoro/qcorotimer.h>

namespace HDS::Client::ViewModels {

const QString AppsViewModel::FailureText = QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại.");

AppsViewModel::AppsViewModel(QObject* parent) : QObject(parent) {}

AppsViewModel::~AppsViewModel() { unload(); }

void AppsViewModel::load()
{
    if (m_loaded) return;
    m_loaded = true;
    Read();
}

void AppsViewModel::unload()
{
    if (!m_loaded) return;
    m_loaded = false;
    // Outdates a suspended Read even if load runs again before it resumes, when m_loaded alone
    // would look right.
    ++m_readNumber;
    m_cancel.Cancel();
    m_cancel = {};
    if (!m_searchText.isEmpty()) {
        // Cleared directly, because setSearchText would run the filter during the reset.
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    // Pointers obtained from CurrentList are no longer valid after this.
    m_catalogue.reset();
    if (!m_results.empty()) {
        m_results.clear();
        Q_EMIT resultsChanged();
    }
    SetState(State::Loading);
}

void AppsViewModel::retry()
{
    // Only a failed read can be repeated, so a second press while the new one runs does nothing.
    if (m_loaded && m_state == State::Failed) Read();
}

QCoro::Task<void> AppsViewModel::Read()
{
    const quint64 number = ++m_readNumber;
    m_cancel.Cancel();
    m_cancel = Http::CancelToken::Create();
    const Http::CancelToken cancel = m_cancel;
    SetState(State::Loading);

    // The view model can be destroyed while the coroutine is suspended, so members are reached
    // through this pointer after the waits.
    QPointer<AppsViewModel> self(this);
    // The ring spins at least this long, however fast the reply comes.
    QTimer delay;
    delay.setSingleShot(true);
    delay.setTimerType(Qt::PreciseTimer);
    delay.start(m_minimumLoading);
    auto result = co_await Client::GetGameList(cancel);
    // With the default 300 ms, a reply after 100 ms waits about 200 ms more; one after 500 ms goes
    // on at once.
    if (delay.isActive()) co_await delay;
    if (!self || !self->m_loaded || number != self->m_readNumber) co_return;
    // Closing the popup (or a newer read) has already dropped this one.
    if (result.IsFailure()) {
        Log::Info("Game list read failed: {0}", result.Detail());
        self->SetState(State::Failed);
        co_return;
    }
    // An empty reply leaves no list: the field shows, typing changes nothing.
    if (auto list = std::move(result).Get()) self->m_catalogue.emplace(std::move(*list));
    // Notes comes first because ApplySearch does nothing in Loading; text set during the read is
    // then filtered at once.
    self->SetState(State::Notes);
    self->ApplySearch();
}

void AppsViewModel::setSearchText(const QString& text)
{
    if (m_searchText.isNull() == text.isNull() && m_searchText == text) return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    ApplySearch();
}

void AppsViewModel::ApplySearch()
{
    // Text set before the catalogue is there is only stored; Read applies it later.
    if (!m_catalogue || (m_state != State::Notes && m_state != State::Results)) return;
    auto found = GameSearch::Filter(*m_catalogue, m_searchText);
    if (!found) {
        if (!m_results.empty()) {
            m_results.clear();
            Q_EMIT resultsChanged();
        }
        SetState(State::Notes);
        return;
    }
    // The list is replaced before the state changes, so the results view appears with the new
    // entries.
    m_results = std::move(*found);
    Q_EMIT resultsChanged();
    SetState(State::Results);
}

// Builds a new list of plain maps at each property read, so the cost grows with the number of
// results.
QVariantList AppsViewModel::Results() const
{
    QVariantList out;
    out.reserve(qsizetype(m_results.size()));
    for (const auto& g : m_results) {
        out.push_back(QVariantMap{{QStringLiteral("name"), g->name()},
                                  {QStringLiteral("platform"), g->platform()},
                                  {QStringLiteral("viethoa"), g->viethoa()},
                                  {QStringLiteral("hasPlatform"), g->HasPlatform()},
                                  {QStringLiteral("hasVietHoa"), g->HasVietHoat()}});
    }
    return out;
}

void AppsViewModel::SetState(State state)
{
    if (m_state == state) return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace HDS::Client::ViewModels
