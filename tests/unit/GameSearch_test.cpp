// The game search rule: words, containment, edit distance, and the order.

#include "ViewModels/GameSearch.h"

#include <gtest/gtest.h>

using namespace HDS::Client;
using ViewModels::GameSearch;

namespace {

Models::GameEntryList Games(std::initializer_list<const char*> names)
{
    Models::GameEntryList list;
    int id = 0;
    for (const char* n : names)
        list.push_back(std::make_shared<Models::GameEntry>(++id, n ? QString::fromUtf8(n) : QString(), QString(), QString()));
    return list;
}

QStringList Names(const std::optional<Models::GameEntryList>& list)
{
    QStringList out;
    for (const auto& g : list.value()) out << g->name();
    return out;
}

} // namespace

TEST(GameSearch, LevenshteinTable)
{
    struct Case { const char* a; const char* b; int d; };
    const Case cases[] = {
        {"kitten", "sitting", 3}, {"", "", 0}, {"", "abc", 3}, {"abc", "", 3},
        {"dota 2", "dta", 3}, {"ab", "ba", 2}, {"flaw", "lawn", 2}, {"trò chơi", "tro choi", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameSearch::LevenshteinDistance(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.d) << c.a << " / " << c.b;
        EXPECT_EQ(GameSearch::LevenshteinDistance(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.d) << "symmetric";
    }
}

TEST(GameSearch, WordsTrimLowerAndSplitOnlyAtSpaces)
{
    EXPECT_EQ(GameSearch::Words(QStringLiteral("  Dota   2 ")), (QStringList{"dota", "2"}));
    EXPECT_EQ(GameSearch::Words(QStringLiteral("Half\tLife")), (QStringList{"half\tlife"}));
    EXPECT_EQ(GameSearch::Words(QStringLiteral("\tĐẾ CHẾ\n")), (QStringList{QStringLiteral("đế"), QStringLiteral("chế")}));
}

TEST(GameSearch, FilterTable)
{
    const auto games = Games({"DOTA 2", "Counter-Strike 2", "Dota Underlords", "LoL", "GTA V", nullptr, "", "Stardew Valley"});
    struct Case { QString text; std::optional<QStringList> names; };
    const Case cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        // White space only: every game, nameless ones included, in service order.
        {QStringLiteral("   "), QStringList{"DOTA 2", "Counter-Strike 2", "Dota Underlords", "LoL", "GTA V", "", "", "Stardew Valley"}},
        {QStringLiteral("\t"), QStringList{"DOTA 2", "Counter-Strike 2", "Dota Underlords", "LoL", "GTA V", "", "", "Stardew Valley"}},
        // "LoL" is 3 edits from "dota" and from "2": short names match short words.
        {QStringLiteral("dota"), QStringList{"DOTA 2", "Dota Underlords", "LoL"}},
        {QStringLiteral("  Dota   2 "), QStringList{"DOTA 2", "LoL"}},
        // Edit distance against the whole name: "dta" is 3 edits from "dota 2".
        {QStringLiteral("dta"), QStringList{"DOTA 2", "LoL", "GTA V"}},
        // A tab does not split: "dota\t2" is one word, one edit from "dota 2".
        {QStringLiteral("dota\t2"), QStringList{"DOTA 2"}},
        // Short words match every short name.
        {QStringLiteral("x"), QStringList{"LoL"}},
        {QStringLiteral("zzzzzzzzzz"), QStringList{}},
        {QStringLiteral("valley stardew"), QStringList{"Stardew Valley"}},
    };
    for (const auto& c : cases) {
        const auto result = GameSearch::Filter(games, c.text);
        ASSERT_EQ(result.has_value(), c.names.has_value()) << c.text.toStdString();
        if (c.names) EXPECT_EQ(Names(result), *c.names) << '"' << c.text.toStdString() << '"';
    }
}

TEST(GameSearch, ContainmentIgnoresCaseOfNonAsciiLetters)
{
    const auto games = Games({"Đế Chế Huyền Thoại", "Age of Empires"});
    EXPECT_EQ(Names(GameSearch::Filter(games, QStringLiteral("ĐẾ CHẾ"))), (QStringList{QStringLiteral("Đế Chế Huyền Thoại")}));
}
