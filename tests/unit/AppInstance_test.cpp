/*
 * Tests how running copies share numbered slots, and what a slot or profile name means for the
 * window position and data folder. For sharing between real processes, Holder starts this same
 * test binary with a filter that runs HoldSlot alone, passes the folder in an environment variable
 * and reads the slot number from the child's output. The child keeps its slot until Holder closes
 * its standard input, so the test decides when a slot comes free.
 */
#include "Core/AppInstance.h"

#include "Core/UserData.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using HDS::Client::AppInstance;
using HDS::Client::UserData;

namespace {

// A child process that takes a slot in HDS_SLOT_DIR, prints it and holds it
// until its standard input closes.
TEST(AppInstanceChild, HoldSlot)
{
    const QString dir = qEnvironmentVariable("HDS_SLOT_DIR");
    // Without this check a normal run would block in the read loop below.
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as a child of AppInstanceSlots";
    const auto [slot, fd] = AppInstance::AcquireSlotIn(dir);
    // A failed acquire also reports slot 0, with fd -1, so -1 is printed to tell it from really
    // holding slot 0.
    std::printf("SLOT=%d\n", fd >= 0 ? slot : -1);
    // Output to a pipe is buffered; unflushed, the line would not reach the parent while the child
    // waits for input.
    std::fflush(stdout);
    char buf[16];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
}

class Holder {
public:
    explicit Holder(const QString& dir)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HDS_SLOT_DIR"), dir);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppInstanceChild.HoldSlot")});
    }
    // Returns -1 if the child got no lock, and -2 if it ends or stays silent for 30 seconds before
    // its line is complete.
    int Slot()
    {
        while (p.waitForReadyRead(30000)) {
            out += p.readAllStandardOutput();
            const auto at = out.indexOf("SLOT=");
            // Output may arrive in pieces, so the number is read only once its newline is there.
            if (at >= 0 && out.indexOf('\n', at) > at) return out.mid(at + 5, out.indexOf('\n', at) - at - 5).toInt();
        }
        return -2;
    }
    void Exit()
    {
        // Waiting for the exit ensures the slot is free before another child starts.
        p.closeWriteChannel();
        p.waitForFinished(30000);
    }
    ~Holder() { Exit(); }
    QProcess p;
    QByteArray out;
};

TEST(AppInstanceSlots, ProcessesShareOutSlotsAndFreedOnesAreTakenAgain)
{
    QTemporaryDir dir;
    Holder first(dir.path());
    // Waiting for each answer before starting the next child fixes the order in which slots are
    // taken.
    ASSERT_EQ(first.Slot(), 0);
    Holder second(dir.path());
    ASSERT_EQ(second.Slot(), 1);
    Holder third(dir.path());
    ASSERT_EQ(third.Slot(), 2);
    second.Exit();
    Holder fourth(dir.path());
    EXPECT_EQ(fourth.Slot(), 1); // the lowest free one, although 2 is taken
}

TEST(AppInstanceSlots, UnusableSlotFilesCountAsBusy)
{
    QTemporaryDir dir;
    // A folder where slot 0's file should be cannot be opened as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("instance-0")));
    const auto [slot, fd] = AppInstance::AcquireSlotIn(dir.path());
    EXPECT_EQ(slot, 1);
    EXPECT_GE(fd, 0);
    // Every slot busy: slot 0 without a lock.
    QTemporaryDir full;
    for (int n = 0; n < AppInstance::MaxSlots; ++n) QDir(full.path()).mkdir(QStringLiteral("instance-%1").arg(n));
    EXPECT_EQ(AppInstance::AcquireSlotIn(full.path()), std::make_pair(0, -1));
}

TEST(AppInstancePosition, HintAndCascade)
{
    // Past slot 0 these values follow 80 + 40 * (slot % 12): slot 11 gives 520, slot 12 wraps to
    // 80.
    EXPECT_EQ(AppInstance::WindowPositionFor(std::nullopt, 0), std::make_pair(0, 0));
    EXPECT_EQ(AppInstance::WindowPositionFor(std::nullopt, 1), std::make_pair(120, 120));
    EXPECT_EQ(AppInstance::WindowPositionFor(std::nullopt, 11), std::make_pair(520, 520));
    EXPECT_EQ(AppInstance::WindowPositionFor(std::nullopt, 12), std::make_pair(80, 80));
    EXPECT_EQ(AppInstance::WindowPositionFor(std::nullopt, 13), std::make_pair(120, 120));
    // A hint is moved by 40 once, not once per slot.
    EXPECT_EQ(AppInstance::WindowPositionFor(QPoint(100, 200), 5), std::make_pair(140, 240));

    struct Case {
        const char* value;
        bool ok;
        int x, y;
    };
    const std::vector<Case> cases = {
        {"100,200", true, 100, 200}, {"-5, -7", true, -5, -7}, {" +3 ,4 ", true, 3, 4},
        {"100", false, 0, 0},        {",100", false, 0, 0},    {"a,1", false, 0, 0},
        {"1,b", false, 1, 0},
    };
    for (const auto& c : cases) {
        int x = -1, y = -1;
        EXPECT_EQ(AppInstance::TryParsePosHint(QString::fromLatin1(c.value), x, y), c.ok) << c.value;
        if (c.ok) EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.value;
    }
}

TEST(AppInstanceProfile, NamesAreChecked)
{
    EXPECT_EQ(AppInstance::CheckProfileName(QStringLiteral("Work")), QStringLiteral("work"));
    EXPECT_EQ(AppInstance::CheckProfileName(QStringLiteral("Nhà-2")), QStringLiteral("nhà-2"));
    // Separators and dots could lead out of the profiles folder, and a name of digits only would
    // share a folder with a numbered slot, such as profiles/12.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/abs", "12", "007"})
        EXPECT_EQ(AppInstance::CheckProfileName(QString::fromLatin1(bad)), std::nullopt) << bad;

    EXPECT_EQ(UserData::ProfileDirFor(QStringLiteral("/r"), QString(), 0), QStringLiteral("/r"));
    EXPECT_EQ(UserData::ProfileDirFor(QStringLiteral("/r"), QString(), 3), QStringLiteral("/r/profiles/3"));
    EXPECT_EQ(UserData::ProfileDirFor(QStringLiteral("/r/"), QStringLiteral("work"), 3), QStringLiteral("/r/profiles/work"));
}

TEST(AppInstanceProfile, ThisProcessIsSlotZeroInItsOwnDataRoot)
{
    EXPECT_EQ(AppInstance::GetCurrentId(), 0);
    EXPECT_EQ(UserData::ProfileDir(), UserData::RootDir());
    EXPECT_EQ(AppInstance::GetCurrentWindowPosition(), std::make_pair(0, 0));
}

} // namespace
