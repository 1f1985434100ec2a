/*
 * Reads JSON texts into the client's models and checks the values, the defaults and the refusals.
 * Texts go through the shared ClientJsonContext; a reading either yields a model whose accessors
 * are compared with the text, or throws JsonError. Most tests are tables of small texts, many of
 * them built from one complete machine type and a minimal session that takes extra members. The
 * recurring distinction is between a member that is missing, one that is null and one of the wrong
 * type. The account tests also cover change signals and the thread a model belongs to.
 */
#include "Client/ClientJsonContext.h"
#include "Models/Account.h"
#include "Models/GameEntry.h"
#include "Models/HostGateway.h"
#include "Models/Notification.h"
#include "Models/Session.h"
#include "Models/TopupInfo.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace HDS::Client;
using namespace HDS::Client::Models;

namespace {

const ClientJsonContext& Ctx() { return ClientJsonContext::Default(); }

// A complete machine type that other texts embed or cut down. Its costs mix a number and a quoted
// number on purpose, since both forms have to be read.
const char* const TypeJson =
    R"({"id":3,"name":"Pro","description":"d","costs":[12000,"15000"],"color":"ff8800","display":"4k",)"
    R"("sub":"gold","timeout":3600000,"premium":2,"cpu":"i9","gpu":"RTX 4090","ram":"64GB","os":"Win11","cost":10000,"resmax":7})";

// Builds a session with the required members and puts extra ones at the end; an empty argument
// adds no comma, which would break the JSON. The text has to begin with the two-digit id, because
// one case further down replaces it by position.
std::string SessionWith(const std::string& extra)
{
    return std::string(R"({"id":42,"name":"my pc","type":)") + TypeJson + R"(,"usage":{"totalCost":1500.5,"useSeconds":"90"})" +
           (extra.empty() ? "" : "," + extra) + "}";
}

std::shared_ptr<Session> ReadSession(const std::string& text) { return Ctx().Read<std::shared_ptr<Session>>(text); }

} // namespace

TEST(Session, FullReply)
{
    // Several members come in less usual forms: numbers as quoted text, an elapsed time beyond 32
    // bits, nulls, and an unknown member called future that must not disturb the reading.
    auto s = ReadSession(SessionWith(
        R"("closed":true,"closedAt":"2024-05-01T08:00:00","closedReason":"expired","insufBalance":true,"stayAwake":true,)"
        R"("connectable":true,"connection":{"peer":"@abcde","session":"@fghij","publicIP":null,"tunnelPort":"3478","gateway":"gw"},)"
        R"("status":"online","connected":true,"elapsed":"5000000000","expiresIn":60000,"updatedAt":17,"cancelAfter":null,"future":{"x":[1]})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id(), 42);
    EXPECT_EQ(s->name(), "my pc");
    EXPECT_TRUE(s->closed());
    ASSERT_TRUE(s->closedAt());
    // The text names no zone, so the time is taken as UTC and the hour stays 8.
    EXPECT_EQ(s->closedAt()->timeSpec(), Qt::UTC);
    EXPECT_EQ(s->closedAt()->time().hour(), 8);
    EXPECT_EQ(s->closedReason(), "expired");
    EXPECT_TRUE(s->insufBalance() && s->stayAwake() && s->connectable() && s->connected());
    EXPECT_EQ(s->status(), MachineStatus::ONLINE);
    EXPECT_EQ(s->elapsed(), 5000000000LL);
    EXPECT_EQ(s->expiresIn(), 60000);
    EXPECT_EQ(s->updatedAt(), 17);
    EXPECT_FALSE(s->cancelAfter());

    ASSERT_TRUE(s->connection());
    EXPECT_EQ(s->connection()->peer(), "@abcde");
    EXPECT_EQ(s->connection()->session(), "@fghij");
    // A null text arrives as a null QString, which readers can tell from one that was sent empty.
    EXPECT_TRUE(s->connection()->publicIP().isNull());
    EXPECT_EQ(s->connection()->tunnelPort(), 3478);
    EXPECT_EQ(s->connection()->gateway(), "gw");

    ASSERT_TRUE(s->usage());
    EXPECT_DOUBLE_EQ(s->usage()->totalCost(), 1500.5);
    EXPECT_DOUBLE_EQ(s->usage()->useSeconds(), 90);
    EXPECT_FALSE(s->usage()->remaining());

    const auto& t = s->type();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id(), 3);
    EXPECT_EQ(t->name(), "Pro");
    EXPECT_EQ(t->costs(), (std::vector<int32_t>{12000, 15000}));
    EXPECT_EQ(t->color(), "ff8800");
    EXPECT_EQ(t->display(), "4k");
    EXPECT_EQ(t->sub(), "gold");
    EXPECT_EQ(t->timeout(), 3600000);
    // The number 2 in the text maps straight to this enum value.
    EXPECT_EQ(t->premium(), Account::Premium::QuellarisPlus);
    // The line is put together from three separate members: processor, graphics and memory.
    EXPECT_EQ(t->SpecLine(), "i9 | RTX 4090 | 64GB");
    EXPECT_EQ(t->os(), "Win11");
    EXPECT_EQ(t->cost(), 10000);
    EXPECT_EQ(t->resmax(), 7);
}

TEST(Session, StatusForms)
{
    struct Case {
        const char* status;
        std::optional<int> expected; // none: the read fails
    };
    // Names match in any letter case, and whole numbers pass even when no status is known for
    // them, as with 7 and -1. A quoted number counts as an unknown name and fails. 4294967296 is 2
    // to the 32nd, which must be refused and not wrapped round to 0.
    const std::vector<Case> cases = {
        {R"("online")", 4}, {R"("ONLINE")", 4}, {"4", 4}, {R"("booting")", 2}, {R"("BOOTING")", 2}, {R"("BooTing")", 2},
        {"2", 2}, {"7", 7}, {"-1", -1}, {R"("rebooting")", {}}, {R"("")", {}}, {R"("2")", {}}, {"2.5", {}},
        {"null", {}}, {"true", {}}, {"4294967296", {}},
    };
    for (const auto& c : cases) {
        const std::string text = SessionWith(std::string(R"("status":)") + c.status);
        if (!c.expected) {
            EXPECT_THROW(ReadSession(text), JsonError) << c.status;
            continue;
        }
        auto s = ReadSession(text);
        ASSERT_TRUE(s) << c.status;
        EXPECT_EQ(static_cast<int>(s->status()), *c.expected) << c.status;
    }
    // Missing: the empty value.
    EXPECT_EQ(ReadSession(SessionWith(""))->status(), MachineStatus::OFFLINE);
}

TEST(Session, RequiredAndNullMembers)
{
    const std::string usage = R"("usage":{})";
    const std::string type = std::string(R"("type":)") + TypeJson;
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Takes one member out of the complete type and wraps the rest in a valid session, so that the
    // removed member is the only possible reason for a failure.
    auto typeWithout = [](const std::string& member) {
        auto j = Json::parse(TypeJson);
        j.erase(member);
        return R"({"id":1,"name":"n","usage":{},"type":)" + j.dump() + "}";
    };
    // Required means that the member must be there, not that it has a value: name, type and usage
    // may be null but not missing. Member names are matched with their case. The case with the id
    // out of range overwrites the 42 at offset 6 with 2147483648, one more than an int32 can hold.
    const std::vector<Case> cases = {
        {"minimal", R"({"id":1,"name":"n",)" + type + "," + usage + "}", true},
        {"no id", R"({"name":"n",)" + type + "," + usage + "}", false},
        {"no name", R"({"id":1,)" + type + "," + usage + "}", false},
        {"Name in capitals does not bind", R"({"id":1,"Name":"n",)" + type + "," + usage + "}", false},
        {"no type", R"({"id":1,"name":"n",)" + usage + "}", false},
        {"no usage", R"({"id":1,"name":"n",)" + type + "}", false},
        {"null name, type and usage", R"({"id":1,"name":null,"type":null,"usage":null})", true},
        {"type without name", typeWithout("name"), false},
        {"type without costs", typeWithout("costs"), false},
        {"type without cpu", typeWithout("cpu"), false},
        {"type without gpu", typeWithout("gpu"), false},
        {"type without ram", typeWithout("ram"), false},
        {"type without cost", typeWithout("cost"), false},
        {"type without sub, timeout, premium", typeWithout("sub"), true},
        {"connection without peer", SessionWith(R"("connection":{"session":"s"})"), false},
        {"connection without session", SessionWith(R"("connection":{"peer":"p"})"), false},
        {"connection null", SessionWith(R"("connection":null)"), true},
        {"type is a string", R"({"id":1,"name":"n","type":"x","usage":{}})", false},
        {"id out of range", SessionWith("").replace(6, 2, "2147483648"), false},
        {"closedAt not a date", SessionWith(R"("closedAt":"yesterday")"), false},
        {"closed as string", SessionWith(R"("closed":"true")"), false},
    };
    for (const auto& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(ReadSession(c.text)) << c.name;
        else
            EXPECT_THROW(ReadSession(c.text), JsonError) << c.name;
    }

    // Null members read as absent, and readers can see it.
    auto s = ReadSession(R"({"id":1,"name":null,"type":null,"usage":null,"connection":null})");
    ASSERT_TRUE(s);
    // Since null is accepted on reading, code that uses a session has to expect these members to
    // be empty.
    EXPECT_TRUE(s->name().isNull());
    EXPECT_FALSE(s->type());
    EXPECT_FALSE(s->usage());
    EXPECT_FALSE(s->connection());

    // An empty usage object: zeros and no remaining time.
    s = ReadSession(R"({"id":1,"name":"n","type":null,"usage":{}})");
    ASSERT_TRUE(s->usage());
    EXPECT_EQ(s->usage()->totalCost(), 0);
    EXPECT_EQ(s->usage()->useSeconds(), 0);
    EXPECT_FALSE(s->usage()->remaining());
}

TEST(MachineType, NullCostsAndMissingOptionals)
{
    auto j = Json::parse(TypeJson);
    // Null costs give an empty list, although leaving costs out altogether is an error in the
    // session test above.
    j["costs"] = nullptr;
    j.erase("sub");
    j.erase("timeout");
    j.erase("premium");
    auto list = Ctx().Read<std::optional<MachineTypeList>>("[" + j.dump() + "]");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const auto& t = list->front();
    EXPECT_TRUE(t->costs().empty());
    // The members removed above fall back to a null text, zero and None.
    EXPECT_TRUE(t->sub().isNull());
    EXPECT_EQ(t->timeout(), 0);
    EXPECT_EQ(t->premium(), Account::Premium::None);

    j["premium"] = "2";
    EXPECT_THROW(Ctx().Read<std::shared_ptr<MachineType>>(j.dump()), JsonError) << "premium is a number only";
}

TEST(SessionUsage, RemainingMinutes)
{
    struct Case {
        const char* json;
        int32_t minutes;
    };
    // The remaining time is in seconds and whole minutes are cut off: 119.9 / 60 is just under 2
    // and gives 1. Values too large for an int32 stop at its limits, and a missing or null time
    // counts as 0.
    const std::vector<Case> cases = {
        {R"({"remaining":null})", 0}, {R"({})", 0}, {R"({"remaining":119.9})", 1}, {R"({"remaining":"600"})", 10},
        {R"({"remaining":1e300})", INT32_MAX}, {R"({"remaining":-1e300})", INT32_MIN},
    };
    for (const auto& c : cases) {
        auto u = Ctx().Read<std::shared_ptr<SessionUsage>>(c.json);
        ASSERT_TRUE(u) << c.json;
        EXPECT_EQ(u->RemainingMinutes(), c.minutes) << c.json;
    }
}

TEST(Account, Reading)
{
    struct Case {
        const char* json;
        bool ok;
        int32_t id;
        Account::Premium premium;
        double balance;
    };
    // Only name has to be present, and it may be null. Premium and balance may be left out but not
    // sent as null. A quoted balance is read if it is a finite number, while premium must be a
    // bare number; an unknown level such as 3 is kept as it is.
    const std::vector<Case> cases = {
        {R"({"id":5,"email":"a@b.c","avatar_url":null,"name":"An","premium":1,"balance":"250000.5"})", true, 5,
         Account::Premium::Quellaris, 250000.5},
        {R"({"name":"An"})", true, 0, Account::Premium::None, 0},
        {R"({"name":"An","premium":3})", true, 0, Account::Premium(3), 0},
        {R"({"name":null})", true, 0, Account::Premium::None, 0},
        {R"({"id":5})", false},
        {R"({"name":"An","premium":"1"})", false},
        {R"({"name":"An","premium":null})", false},
        {R"({"name":"An","balance":null})", false},
        {R"({"name":"An","balance":"NaN"})", false},
    };
    for (const auto& c : cases) {
        // Stays null when the reading throws, so the check after the handler covers success and
        // failure alike.
        std::shared_ptr<Account> a;
        try {
            a = Ctx().Read<std::shared_ptr<Account>>(c.json);
        } catch (const JsonError&) {
        }
        ASSERT_EQ(bool(a), c.ok) << c.json;
        if (!a)
            continue;
        EXPECT_EQ(a->id(), c.id) << c.json;
        EXPECT_EQ(a->premium(), c.premium) << c.json;
        EXPECT_EQ(a->balance(), c.balance) << c.json;
    }
    // Relies on the complete account being the first case of the table.
    auto a = Ctx().Read<std::shared_ptr<Account>>(cases[0].json);
    EXPECT_EQ(a->email(), "a@b.c");
    EXPECT_TRUE(a->avatar_url().isNull());
    // Reads the balance by name through Qt's property system, which has to agree with the
    // accessor.
    EXPECT_EQ(a->property("balance").toDouble(), 250000.5);
}

TEST(Account, BalanceNotifiesOnRealChangesOnly)
{
    // The balance is not passed in and starts at 0, which is why setting -0.0 below is no change.
    Account a(1, {}, {}, "An", Account::Premium::None);
    QSignalSpy spy(&a, &Account::balanceChanged);
    a.setBalance(-0.0); // equals 0
    EXPECT_EQ(spy.count(), 0);
    a.setBalance(100);
    // Setting the same value again must stay silent, so both calls together give one signal.
    a.setBalance(100);
    EXPECT_EQ(spy.count(), 1);
    double seen = 0;
    // The handler asks the account for its balance during the signal, which shows whether the new
    // value is already in place.
    QObject::connect(&a, &Account::balanceChanged, [&] { seen = a.balance(); });
    a.setBalance(std::nan(""));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(std::isnan(seen)) << "the value is stored before the notification";
    // NaN is not equal to itself, so a bare comparison would report a change here. Going from NaN
    // to NaN has to count as none.
    a.setBalance(std::nan(""));
    EXPECT_EQ(spy.count(), 2);
    // Writing by property name has to reach the same setter, or the signal would be lost.
    a.setProperty("balance", 5.0);
    EXPECT_EQ(spy.count(), 3);
}

TEST(Account, ReadOnAnotherThreadLivesOnTheMainThread)
{
    std::shared_ptr<Account> a;
    // A QObject belongs to the thread that creates it. This worker ends at once and runs no Qt
    // event loop, so the reading has to hand the account over to the main thread.
    std::thread t([&] { a = Ctx().Read<std::shared_ptr<Account>>(R"({"name":"An"})"); });
    t.join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->thread(), QThread::currentThread());
}

TEST(GameEntry, ListAndComputedFlags)
{
    // The entries vary the two texts behind the flags. The HasPlatform member in the first entry
    // contradicts its platform and must have no effect, because the flag is computed.
    auto list = Ctx().Read<std::optional<GameEntryList>>(
        R"([{"id":1,"name":"A","platform":"Steam","viethoa":"1","HasPlatform":false},)"
        R"({"id":"2","name":"B","platform":"","viethoa":"0"},)"
        R"({"id":3,"name":"C","platform":null,"viethoa":"00"},)"
        R"(null,)"
        R"({"id":4,"name":"D","viethoa":" 0"}])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u) << "a null element is left out";
    struct Expect {
        int id;
        bool hasPlatform, hasVietHoa;
    };
    // A platform counts when it is neither missing, null nor empty. For viethoa only the exact
    // text "0" means no, so "00" and " 0" both give true.
    const Expect expected[] = {{1, true, true}, {2, false, false}, {3, false, true}, {4, false, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*list)[i]->id(), expected[i].id);
        EXPECT_EQ((*list)[i]->HasPlatform(), expected[i].hasPlatform) << i;
        EXPECT_EQ((*list)[i]->HasVietHoat(), expected[i].hasVietHoa) << i;
    }
    // One bad element fails the whole list, unlike a null one, which is skipped. Both id and name
    // are required.
    EXPECT_THROW(Ctx().Read<std::optional<GameEntryList>>(R"([{"id":1,"name":"A"},{"id":2}])"), JsonError);
    EXPECT_THROW(Ctx().Read<std::optional<GameEntryList>>(R"([{"id":1,"name":"A"},{"name":"B"}])"), JsonError);
    EXPECT_THROW(Ctx().Read<std::optional<GameEntryList>>(R"({"id":1,"name":"A"})"), JsonError);
}

TEST(HostGateway, Requiredness)
{
    auto list = Ctx().Read<std::optional<HostGatewayList>>(R"([{"name":"FPT 1","gateway":"10.0.0.1","isp":"fpt"}])");
    ASSERT_TRUE(list && list->size() == 1);
    // The id may be missing and then reads as 0, while a missing isp is an error, as the last
    // check shows.
    EXPECT_EQ(list->front()->id(), 0);
    EXPECT_EQ(list->front()->isp(), "fpt");
    EXPECT_THROW(Ctx().Read<std::optional<HostGatewayList>>(R"([{"id":1,"name":"n","gateway":"g"}])"), JsonError);
}

TEST(Notification, DatesAndRequiredness)
{
    const std::string ok =
        R"({"id":9,"caption":"c","message":"m","image_url":null,"created_at":"2024-01-02T03:04:05.678+07:00","expires_in":"2024-02-01"})";
    auto list = Ctx().Read<std::optional<NotificationList>>("[" + ok + "]");
    ASSERT_TRUE(list && list->size() == 1);
    const auto& n = list->front();
    EXPECT_EQ(n->id(), 9);
    EXPECT_TRUE(n->image_url().isNull());
    // Seven hours come off to reach UTC: 03:04 on 2 January becomes 20:04 on 1 January, with the
    // milliseconds kept.
    EXPECT_EQ(n->created_at().toUTC(), QDateTime(QDate(2024, 1, 1), QTime(20, 4, 5, 678), Qt::UTC));
    // A date without a time means midnight UTC.
    EXPECT_EQ(n->expires_in(), QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC));

    // Even image_url has to be present, though the text above shows that it may be null.
    for (const char* member : {"id", "caption", "message", "image_url", "created_at", "expires_in"}) {
        auto j = Json::parse(ok);
        j.erase(member);
        EXPECT_THROW(Ctx().Read<std::shared_ptr<Notification>>(j.dump()), JsonError) << member;
    }
    auto j = Json::parse(ok);
    // A space in place of the T between date and time is not accepted.
    j["created_at"] = "2024-01-02 03:04";
    EXPECT_THROW(Ctx().Read<std::shared_ptr<Notification>>(j.dump()), JsonError);
}

TEST(TopupInfo, Promotion)
{
    const std::string base = R"({"bank_bin":"970436","bank_name":"VCB","account_id":"0123","account_name":"HDS","payment_ref":"NAP 5")";
    const std::string promo =
        R"({"id":1,"name":"Tet","description":null,"percent":"12.9","start_time":"2024-01-01T00:00:00Z","end_time":"2024-02-01T00:00:00Z"})";
    struct Case {
        const char* name;
        std::string text;
        int ok; // 0 fails, 1 no promotion, 2 promotion
    };
    // A missing promotion and a null one are equally fine. A promotion that is present has to be
    // complete, and a faulty one fails the whole reply instead of being dropped.
    const std::vector<Case> cases = {
        {"no promotion member", base + "}", 1},
        {"null promotion", base + R"(,"promotion":null})", 1},
        {"promotion", base + R"(,"promotion":)" + promo + "}", 2},
        {"promotion without description",
         base + R"(,"promotion":{"id":1,"name":"Tet","percent":5,"start_time":"2024-01-01","end_time":"2024-02-01"}})", 0},
        {"promotion as string", base + R"(,"promotion":"x"})", 0},
        {"no payment_ref", R"({"bank_bin":"1","bank_name":"b","account_id":"a","account_name":"n"})", 0},
    };
    for (const auto& c : cases) {
        std::shared_ptr<TopupInfo> info;
        try {
            info = Ctx().Read<std::shared_ptr<TopupInfo>>(c.text);
        } catch (const JsonError&) {
        }
        if (c.ok == 0) {
            EXPECT_FALSE(info) << c.name;
            continue;
        }
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->payment_ref(), "NAP 5");
        EXPECT_EQ(bool(info->promotion()), c.ok == 2) << c.name;
    }
    // Uses the third case, so the valid promotion has to keep its place in the table.
    auto info = Ctx().Read<std::shared_ptr<TopupInfo>>(cases[2].text);
    EXPECT_TRUE(info->promotion()->description().isNull());
    // The percentage came as the text "12.9" and is cut to 12, not rounded to 13.
    EXPECT_EQ(info->promotion()->WholePercent(), 12);
    EXPECT_EQ(info->promotion()->end_time(), QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC));
}
