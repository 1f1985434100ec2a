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

bool GameSearch::WordMatches(const QString& name, const QString& word)
{
    if (name.contains(word, Qt::CaseInsensitive)) return true;
    // The distance is at least the difference of the lengths: skip the
    // table when that alone is too far.
    if (std::abs(name.size() - word.size()) > 3) return false;
    return LevenshteinDistance(name.toLower(), word) <= 3;
}

std::optional<Models::GameEntryList> GameSearch::Filter(const Models::GameEntryList& games, const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    if (text.trimmed().isEmpty()) return games;
    const QStringList words = Words(text);
    Models::GameEntryList out;
    for (const auto& game : games) {
        if (!game || game->name().isEmpty()) continue;
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const QString& w) { return WordMatches(game->name(), w); });
        if (all) out.push_back(game);
    }
    return out;
}

} // namespace HDS::Client::ViewModels
