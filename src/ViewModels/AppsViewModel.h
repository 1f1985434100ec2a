#pragma once
// The game search popup: reads the catalogue once per opening (the ring spins
// at least a short moment), then filters it locally at every change of the
// search text. A failed read shows a message with a retry; closing the popup
// cancels a read still under way, silently.

#include "Models/GameEntry.h"
#include "ViewModels/GameSearch.h"
#include "Net/Http/CancelToken.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace HDS::Client::ViewModels {

class AppsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(State state READ GetState NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ Loading NOTIFY stateChanged)
    Q_PROPERTY(bool searchVisible READ SearchVisible NOTIFY stateChanged)
    Q_PROPERTY(bool notesVisible READ NotesVisible NOTIFY stateChanged)
    Q_PROPERTY(bool resultsVisible READ ResultsVisible NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ ErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ SearchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QVariantList results READ Results NOTIFY resultsChanged)
public:
    // Loading: ring spinning, search field hidden. Failed: the message and
    // "Thử lại". Notes and Results alternate with the search text.
    enum class State { Loading, Failed, Notes, Results };
    Q_ENUM(State)

    static constexpr std::chrono::milliseconds DefaultMinimumLoading{300};
    static const QString FailureText;

    explicit AppsViewModel(QObject* parent = nullptr);
    ~AppsViewModel() override;

    // The shortest time the ring spins (tests shorten it).
    void SetMinimumLoading(std::chrono::milliseconds d) { m_minimumLoading = d; }

    // The popup is shown: starts the read. Closed: cancels the read, empties
    // the text and the list.
    Q_INVOKABLE void load();
    Q_INVOKABLE void unload();
    // "Thử lại": reads again after a failure.
    Q_INVOKABLE void retry();

    State GetState() const { return m_state; }
    bool Loading() const { return m_state == State::Loading; }
    bool SearchVisible() const { return m_state == State::Notes || m_state == State::Results; }
    bool NotesVisible() const { return m_state != State::Results && m_state != State::Failed; }
    bool ResultsVisible() const { return m_state == State::Results; }
    QString ErrorText() const { return m_state == State::Failed ? FailureText : QString(); }
    const QString& SearchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const Models::GameEntryList& ResultList() const { return m_results; }
    QVariantList Results() const;
    // The catalogue read, nothing before the read or after an empty reply.
    const Models::GameEntryList* CurrentList() const { return m_catalogue ? &m_catalogue->games : nullptr; }

Q_SIGNALS:
    void stateChanged();
    void searchTextChanged();
    void resultsChanged();

private:
    QCoro::Task<void> Read();
    void ApplySearch();
    void SetState(State state);

    std::chrono::milliseconds m_minimumLoading = DefaultMinimumLoading;
    Http::CancelToken m_cancel;
    quint64 m_readNumber = 0;
    bool m_loaded = false;
    State m_state = State::Loading;
    QString m_searchText;
    std::optional<GameSearch::Catalogue> m_catalogue;
    Models::GameEntryList m_results;
};

} // namespace HDS::Client::ViewModels
