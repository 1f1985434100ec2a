#include "GameSearch.h"

#include <algorithm>
#include <vector>

namespace HDS::Client::ViewModels {

int GameSearch::LevenshteinDistance(const QString& a, const QString& b)
{
    const qsizetype n = a.size(), m = b.size();
    if (n == 0) return int(m);
    if (m == 0) return int(n);
    // Two rows of the (n + 1) x (m + 1) table are enough.
    std::vector<int> prev(size_t(m) + 1), cur(size_t(m) + 1);
    for (qsizetype j = 0; j <= m; ++j) prev[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = int(i);
        const QChar ai = a[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = ai == b[j - 1] ? 0 : 1;
            cur[size_t(j)] = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + cost});
        }
        std::swap(prev, cur);
    }
    return prev[size_t(m)];
}

QStringList GameSearch::Words(const QString& text)
{
    return text.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

namespace {

// The distance rule, once containment has failed: the whole lower-cased name
// at most 3 edits from the word. The distance is at least the difference of
// the lengths, so the table is skipped when that alone is too far.
bool CloseEnough(const QString& name, const QString& word)
{
    if (std::abs(name.size() - word.size()) > 3) return false;
    return GameSearch::LevenshteinDistance(name.toLower(), word) <= 3;
}

} // namespace

GameSearch::Catalogue::Catalogue(Models::GameEntryList list) : games(std::move(list))
{
    foldedNames.reserve(games.size());
    for (const auto& game : games) foldedNames.push_back(game ? game->name().toCaseFolded() : QString());
}

std::optional<Models::GameEntryList> GameSearch::Filter(const Models::GameEntryList& games, const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    if (text.trimmed().isEmpty()) return games;
    return Filter(Catalogue(games), text);
}

std::optional<Models::GameEntryList> GameSearch::Filter(const Catalogue& catalogue, const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    if (text.trimmed().isEmpty()) return catalogue.games;
    const QStringList words = Words(text);
    // Folding both sides and comparing exactly is what a comparison that
    // ignores case does, code unit by code unit.
    QStringList foldedWords;
    for (const QString& w : words) foldedWords.push_back(w.toCaseFolded());
    Models::GameEntryList out;
    for (size_t i = 0; i < catalogue.games.size(); ++i) {
        const auto& game = catalogue.games[i];
        if (!game || game->name().isEmpty()) continue;
        bool all = true;
        for (qsizetype w = 0; all && w < words.size(); ++w)
            all = catalogue.foldedNames[i].contains(foldedWords[w]) || CloseEnough(game->name(), words[w]);
        if (all) out.push_back(game);
    }
    return out;
}

} // namespace HDS::Client::ViewModels
