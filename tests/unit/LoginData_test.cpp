/*
 * Exercises the login record from its bytes up to its file and the credential store. A record is
 * opened from a path, changed through its setters and finished with Dispose, which saves what
 * changed and has the store keep or forget the password. The file is a MessagePack array of user
 * name, password and remember flag, and the password slot is nil once the store holds the
 * password. Tests that need a working store skip themselves outside the test session, and two
 * cases run this executable again as a child whose session bus does not exist.
 */
#include "Core/LoginData.h"

#include "Core/CredentialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "CoroTest.h"

#include <qcoro/qcorotimer.h>
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using HDS::Client::CredentialStore;
using HDS::Client::LoginData;
using HDS::Test::RunSync;

namespace {

QByteArray readAll(const QString& path) { return HDS::Test::ReadAll(path); }

// ASSERT_TRUE leaves only this helper, so after a failed write the failure is recorded but the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(HDS::Test::WriteAll(path, bytes)); }

// Tells whether a Secret Service is at hand. The expected save results and the skipping of store
// tests hang on it.
bool inTestSession() { return qEnvironmentVariable("HDS_IN_TEST_SESSION") == QLatin1String("1"); }

// With remembering off, a record whose store could not be read asks the
// store to forget; without a store that fails, and says so.
LoginData::SaveResult SavedOrStoreAway()
{
    return inTestSession() ? LoginData::SaveResult::Saved : LoginData::SaveResult::PasswordNotRemembered;
}

TEST(LoginDataForm, GoldenBytesAndBase64Views)
{
    // An empty record, and one with a Vietnamese user name remembered.
    auto empty = LoginData::Deserialize(QByteArray::fromHex("c0"));
    // A lone nil (c0) reads as an empty record. Written back it takes the full form: an array of
    // three (93) holding nil, nil and false (c2).
    EXPECT_EQ(empty.Serialize(), QByteArray::fromHex("93c0c0c2"));

    auto d = LoginData::Deserialize(QByteArray::fromHex("93c0c0c2"));
    // The flag goes first, because SetPassword leaves Base64Password empty while remembering is
    // off, as the end of this test shows.
    d.RememberPassword = true;
    d.SetUsername(QStringLiteral("Nguyễn"));
    d.SetPassword(QStringLiteral("pw"));
    // "Nguyễn" is 8 UTF-8 bytes, "Tmd1eeG7hW4=" in Base64; the password slot stays nil.
    EXPECT_EQ(d.Serialize(), QByteArray("\x93\xacTmd1eeG7hW4=\xc0\xc3"));
    EXPECT_EQ(LoginData::Deserialize(d.Serialize()).Username(), QStringLiteral("Nguyễn"));
    RunSync(d.Dispose());

    // Absent and malformed Base64 both read as an empty text. In the other direction an empty
    // QString gives no value, so the slot becomes nil.
    EXPECT_EQ(LoginData::FromBase64(std::nullopt), QString());
    EXPECT_EQ(LoginData::FromBase64(QStringLiteral("not base64!")), QString());
    EXPECT_EQ(LoginData::ToBase64(QString()), std::nullopt);
    d.RememberPassword = false;
    d.SetPassword(QStringLiteral("pw"));
    EXPECT_FALSE(d.Base64Password.has_value());
    d.SetUsername(QString());
    EXPECT_FALSE(d.Base64Username.has_value());
}

TEST(LoginDataForm, ReadingRules)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString user;
        bool remember;
        bool fails;
    };
    // Length is handled loosely and types strictly: a fourth element is ignored and missing ones
    // take their defaults, but the integer 1 is no boolean. In the truncated case the string
    // announces four bytes and only three follow.
    const std::vector<Case> cases = {
        {"four elements", QByteArray::fromHex("94a461513d3dc0c3c0"), QStringLiteral("aQ=="), true, false},
        {"one element", QByteArray::fromHex("91a461513d3d"), QStringLiteral("aQ=="), false, false},
        {"integer flag", QByteArray::fromHex("93a461513d3dc001"), QString(), false, true},
        {"not an array", QByteArray::fromHex("81a17801"), QString(), false, true},
        {"truncated", QByteArray::fromHex("93a461513d"), QString(), false, true},
        {"empty", QByteArray(), QString(), false, true},
    };
    for (const auto& c : cases) {
        try {
            auto d = LoginData::Deserialize(c.bytes);
            // Reached only when the bytes were accepted. The handler below covers the opposite
            // outcome, so each case checks its flag on one of the two paths.
            EXPECT_FALSE(c.fails) << c.name;
            EXPECT_EQ(d.Base64Username.value_or(QString()), c.user) << c.name;
            EXPECT_EQ(d.RememberPassword, c.remember) << c.name;
            RunSync(d.Dispose());
        } catch (const std::exception&) {
            EXPECT_TRUE(c.fails) << c.name;
        }
    }
}

// Gives each test a fresh directory and a path for a record in it. The file itself is not created,
// so a test that opens the path at once starts without one.
class LoginDataOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("login.dat"));
    }
    void TearDown() override
    {
        // The store entry lives outside the temporary directory and would outlast it, so it is
        // removed by the key made from the path. This has to come before the store is shut down.
        if (inTestSession()) RunSync(CredentialStore::Remove(LoginData::StoreKey(path)));
        CredentialStore::Shutdown();
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(LoginDataOnDisk, DamagedFilesGiveAnEmptyRecordAndAreKept)
{
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"truncated", QByteArray::fromHex("93a461513d")},
        {"wrong type", QByteArray::fromHex("93a461513d3dc001")},
        {"not an array", QByteArray::fromHex("81a17801")},
        {"empty", QByteArray()},
    };
    for (const auto& [name, bytes] : cases) {
        // Leftovers of the previous case have to go, or its .bad copy could be taken for the one
        // this case should produce.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".bad"));
        writeAll(path, bytes);
        {
            auto d = RunSync(LoginData::Open(path));
            EXPECT_TRUE(d.Username().isEmpty()) << name;
            EXPECT_FALSE(d.RememberPassword) << name;
            RunSync(d.Dispose()); // nothing changed: the damaged file stays as it is
            EXPECT_EQ(readAll(path), bytes) << name;
        }
        // The second use changes the record. Only now is the damaged file put aside under .bad and
        // a new one written in its place.
        auto d = RunSync(LoginData::Open(path));
        d.SetUsername(QStringLiteral("an"));
        // The file is written in both outcomes; the result differs only in whether the store could
        // be asked to forget.
        EXPECT_EQ(RunSync(d.Dispose()), SavedOrStoreAway()) << name;
        EXPECT_EQ(readAll(path + QStringLiteral(".bad")), bytes) << name;
        EXPECT_EQ(readAll(path), QByteArray("\x93\xa4YW4=\xc0\xc2")) << name;
    }
}

TEST_F(LoginDataOnDisk, AReadOnlyUseWritesNothing)
{
    {
        auto d = RunSync(LoginData::Open(path));
        // Dispose on an untouched record creates no file, even though the path did not exist when
        // it was opened.
        EXPECT_EQ(RunSync(d.Dispose()), SavedOrStoreAway());
    }
    EXPECT_FALSE(QFile::exists(path));
    // A file with a fourth element is read, and left alone by a use that only reads.
    const QByteArray four = QByteArray::fromHex("94a461513d3dc0c2c0");
    writeAll(path, four);
    // The time stamp is there to show a rewrite that leaves the same bytes, which comparing the
    // content could not.
    const auto before = QFileInfo(path).lastModified();
    {
        auto d = RunSync(LoginData::Open(path));
        EXPECT_EQ(d.Username(), QStringLiteral("i"));
    } // the destructor disposes
    EXPECT_EQ(readAll(path), four);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
}

TEST_F(LoginDataOnDisk, RememberedPasswordLivesInTheCredentialStore)
{
    if (!inTestSession()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    {
        auto d = RunSync(LoginData::Open(path));
        d.RememberPassword = true;
        d.SetUsername(QStringLiteral("Trần"));
        // Non-ASCII letters, a space and a colon check that the password survives the trip through
        // UTF-8 and Base64.
        d.SetPassword(QStringLiteral("mật khẩu:1"));
        ASSERT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::Saved);
    }
    EXPECT_FALSE(readAll(path).contains(LoginData::ToBase64(QStringLiteral("mật khẩu:1"))->toLatin1()));
    // Skips the array header, the one-byte string header and the Base64 name to reach the password
    // slot. "Trần" is 6 UTF-8 bytes and so 8 Base64 characters, which puts the slot at index 10,
    // where nil is expected.
    EXPECT_EQ(readAll(path).at(1 + 1 + LoginData::ToBase64(QStringLiteral("Trần"))->size()), char(0xc0));
    // Reading the store directly shows that the password is kept there in its Base64 form, not as
    // plain text.
    const auto stored = RunSync(CredentialStore::Read(LoginData::StoreKey(path)));
    ASSERT_EQ(stored.status, CredentialStore::Status::Found);
    EXPECT_EQ(LoginData::FromBase64(stored.value), QStringLiteral("mật khẩu:1"));
    {
        auto d = RunSync(LoginData::Open(path));
        EXPECT_EQ(d.Username(), QStringLiteral("Trần"));
        EXPECT_EQ(d.Password(), QStringLiteral("mật khẩu:1"));
        EXPECT_TRUE(d.RememberPassword);
        // Forgetting: the entry is removed from the store.
        d.RememberPassword = false;
        // With the flag already off this leaves no password to keep, so Dispose has the entry
        // removed although a password was typed.
        d.SetPassword(QStringLiteral("mật khẩu:1"));
        ASSERT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::Saved);
    }
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).status, CredentialStore::Status::NotFound);
    auto d = RunSync(LoginData::Open(path));
    EXPECT_TRUE(d.Password().isEmpty());
    EXPECT_FALSE(d.RememberPassword);
}

TEST_F(LoginDataOnDisk, APasswordInTheFileMovesToTheStore)
{
    if (!inTestSession()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    // [user "a", password "pw", remember]
    writeAll(path, QByteArray("\x93\xa4YQ==\xa4" "cHc=\xc3"));
    {
        // The password is available from the file at once. The move happens in Dispose, though no
        // setter was called, and afterwards the file has nil in that slot while the store holds
        // the same Base64 text.
        auto d = RunSync(LoginData::Open(path));
        EXPECT_EQ(d.Password(), QStringLiteral("pw"));
        ASSERT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::Saved);
    }
    EXPECT_EQ(readAll(path), QByteArray("\x93\xa4YQ==\xc0\xc3"));
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).value, QStringLiteral("cHc="));
}

TEST_F(LoginDataOnDisk, StoreCallsLeaveTheCallersLoopRunningWithoutNesting)
{
    // While a call is out, the caller's thread keeps serving its own event
    // loop at the level it awaited from: no loop is nested inside the call.
    int awaitedAt = -1;
    int deepest = -1;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        // Runs inside the timer's handler, so the level seen is that of the loop which delivered
        // the tick. A loop nested in a store call would show up as a higher number.
        deepest = std::max(deepest, QThread::currentThread()->loopLevel());
    });
    // The lambda object is a temporary that lasts until the end of this statement. The coroutine
    // reaches its captures through it, so RunSync has to finish the task before returning.
    RunSync([&]() -> QCoro::Task<void> {
        // Go on from inside the running loop, as a screen's handler would.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        awaitedAt = QThread::currentThread()->loopLevel();
        probe.start();
        auto d = co_await LoginData::Open(path);
        d.RememberPassword = true;
        d.SetUsername(QStringLiteral("a"));
        d.SetPassword(QStringLiteral("b"));
        co_await d.Dispose();
        probe.stop();
    }());
    // Equality also demands at least one tick: without any, deepest would still be -1 while
    // awaitedAt is the level of a running loop.
    EXPECT_EQ(deepest, awaitedAt) << "ticks: " << ticks;
}

// The user turns remembering off while the store cannot be reached: the save
// says so, and the entry is removed once the store is back.
TEST_F(LoginDataOnDisk, ForgettingWhileTheStoreIsAwayIsFinishedWhenItIsBack)
{
    if (!inTestSession()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    {
        auto d = RunSync(LoginData::Open(path));
        d.RememberPassword = true;
        d.SetUsername(QStringLiteral("a"));
        d.SetPassword(QStringLiteral("secret"));
        ASSERT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::Saved);
    }
    QProcess child;
    // The child inherits the environment and then gets three changes: the switch that lets its
    // test run, the path of the record to share, and a bus address that leads nowhere.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HDS_NO_STORE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HDS_LOGIN_PATH"), path);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/hds-bus"));
    child.setProcessEnvironment(env);
    // The filter has to stay equal to the name of the child test below, since a run that selects
    // no test exits with 0 by default.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LoginDataNoStore.ForgettingWhileAway")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    // The child could not reach the store, so the old entry is still there. The next open has to
    // go by the flag in the file and not by what the store holds.
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).status, CredentialStore::Status::Found);
    {
        auto d = RunSync(LoginData::Open(path));
        EXPECT_FALSE(d.RememberPassword);
        EXPECT_TRUE(d.Password().isEmpty()) << "a password the user gave up is not offered again";
        // No setter is called here. Dispose still completes the removal left over from the child
        // and can now report success.
        EXPECT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::Saved);
    }
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).status, CredentialStore::Status::NotFound);
}

// The child half of the test above; does nothing when run on its own.
TEST(LoginDataNoStore, ForgettingWhileAway)
{
    if (qEnvironmentVariable("HDS_NO_STORE_CHILD") != QLatin1String("1")) GTEST_SKIP() << "runs as a child only";
    auto d = RunSync(LoginData::Open(qEnvironmentVariable("HDS_LOGIN_PATH")));
    // The flag comes from the file and survives without a store, while the password, which only
    // the store holds, reads as empty.
    EXPECT_TRUE(d.RememberPassword);
    EXPECT_TRUE(d.Password().isEmpty());
    d.RememberPassword = false;
    d.SetPassword(QStringLiteral("secret"));
    EXPECT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::PasswordNotRemembered);
    // There is no fixture in the child, so the store is shut down by hand.
    CredentialStore::Shutdown();
}

// Runs in a child process whose session bus does not exist.
TEST(LoginDataNoStore, RememberingFailsVisibly)
{
    // One test plays both parts. Without the variable it starts itself as a child, judges the exit
    // code and returns; with it, the steps further down run.
    if (qEnvironmentVariable("HDS_NO_STORE_CHILD") != QLatin1String("1")) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HDS_NO_STORE_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/hds-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LoginDataNoStore.RememberingFailsVisibly")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("login.dat"));
    // A password only the file holds stays there while the store is away.
    writeAll(path, QByteArray("\x93\xa4YQ==\xa4" "cHc=\xc3"));
    {
        auto d = RunSync(LoginData::Open(path));
        EXPECT_EQ(d.Password(), QStringLiteral("pw"));
        EXPECT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::PasswordNotRemembered);
    }
    // The literal is split in two because a c right after \xa4 would be read as another digit of
    // the hex escape.
    EXPECT_EQ(readAll(path), QByteArray("\x93\xa4YQ==\xa4" "cHc=\xc3"));
    QFile::remove(path);
    auto d = RunSync(LoginData::Open(path));
    d.RememberPassword = true;
    d.SetUsername(QStringLiteral("b"));
    d.SetPassword(QStringLiteral("secret"));
    // Here the password is new and was not in the file before, so failing to store it must not
    // lead to writing it there.
    EXPECT_EQ(RunSync(d.Dispose()), LoginData::SaveResult::PasswordNotRemembered);
    // The user name is still kept; the password never reaches the file.
    EXPECT_EQ(readAll(path), QByteArray("\x93\xa4Yg==\xc0\xc3"));
    CredentialStore::Shutdown();
}

} // namespace
