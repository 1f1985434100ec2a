#pragma once
// The game search rule, free of any view: which games of the catalogue a
// search text lists, in the service's order.

#include "Models/GameEntry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace HDS::Client::ViewModels {

struct GameSearch {
    // Edit distance over UTF-16 code units; insertion, deletion and
    // substitution cost 1 each, no transposition.
    static int LevenshteinDistance(const QString& a, const QString& b);

    // The words of a search text: trimmed, lower-cased, split at U+0020 with
    // empty pieces dropped (a tab stays inside its word).
    static QStringList Words(const QString& text);

    // Nothing for an empty (or null) text: the notes are shown instead of a
    // list. A text of white space only lists every game; otherwise the games
    // that every word matches: contained in the name (case ignored), or the
    // whole lower-cased name at most 3 edits away. A game without a name is
    // listed only by the all-games search.
    static std::optional<Models::GameEntryList> Filter(const Models::GameEntryList& games, const QString& text);

    // A list read once and searched at every keystroke: its names are case
    // folded when it arrives, so a search compares folded text without
    // folding every name again. Same answers as the plain list.
    struct Catalogue {
        explicit Catalogue(Models::GameEntryList list);
        Models::GameEntryList games;
        std::vector<QString> foldedNames;
    };
    static std::optional<Models::GameEntryList> Filter(const Catalogue& catalogue, const QString& text);
};

} // namespace HDS::Client::ViewModels
