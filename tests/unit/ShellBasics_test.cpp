// The shell's building blocks without a main window: commands, the view
// registry, the icon glyphs, and message boxes falling back to the native box.

#include "Views/Shell/MessageBox.h"
#include "Utils/AsyncCommand.h"
#include "Views/Icons.h"
#include "Views/PopupWindow.h"
#include "Views/ViewRegistry.h"

#include "CoreTestControl.h"
#include "CoroTest.h"
#include "EventLoopWait.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using HDS::Client::Utils::AsyncCommand;
using HDS::Test::CoreTestControl;

namespace {
// Suspends the calling coroutine for ms milliseconds. The timer lives in the coroutine frame and
// so outlasts the suspension, but it fires only when the thread's event loop runs, so a test has
// to spin events after starting it.
QCoro::Task<void> Wait(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}
} // namespace

// Two runs of one command overlap and both end by throwing. The exception must stay inside the
// command, and running may fall back to false only after the last run has ended.
TEST(AsyncCommand, RunningFollowsOverlappingRunsAndExceptionsAreLogged)
{
    int started = 0;
    AsyncCommand cmd(QStringLiteral("Test"), AsyncCommand::AsyncAction([&](QVariant) -> QCoro::Task<void> {
                         ++started;
                         co_await Wait(20);
                         throw std::runtime_error("boom");
                     }));
    QSignalSpy running(&cmd, &AsyncCommand::runningChanged);
    cmd.execute();
    EXPECT_TRUE(cmd.running());
    cmd.execute(); // a direct call runs even while running
    // The action runs up to its first co_await inside execute(), so both starts are counted before
    // any event is handled.
    EXPECT_EQ(started, 2);
    ASSERT_TRUE(HDS::Test::SpinUntil([&] { return !cmd.running(); }));
    // The second start and the first end change nothing, because another run is active at both
    // moments.
    EXPECT_EQ(running.count(), 2); // true once, false once

    QVariant seen;
    // A plain action has finished by the time execute() returns, so its parameter can be checked
    // at once and no run is left over.
    AsyncCommand sync(QStringLiteral("Sync"), AsyncCommand::Action([&](QVariant p) { seen = p; }));
    sync.execute(QStringLiteral("x"));
    EXPECT_EQ(seen.toString(), QStringLiteral("x"));
    EXPECT_FALSE(sync.running());
}

// Registrations are static and shared by the whole process, while screens are looked up through an
// instance. The test starts from an emptied registry and has to put the built-in views back for
// the tests after it.
TEST(ViewRegistry, UnregisteredScreensArePlaceholdersAndPopupsOpenNothing)
{
    ViewRegistry::Clear();
    ViewRegistry registry;
    QSignalSpy changed(&registry, &ViewRegistry::changed);
    EXPECT_TRUE(registry.isPlaceholder(ViewRegistry::Screen::Home));
    EXPECT_EQ(registry.screenSource(ViewRegistry::Screen::Home), ViewRegistry::PlaceholderUrl());
    const QUrl url(QStringLiteral("qrc:/x/Home.qml"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, url);
    EXPECT_EQ(registry.screenSource(ViewRegistry::Screen::Home), url);
    // The spy watches one instance and the registration was a static call, so this one emission
    // shows that the call reaches existing instances.
    EXPECT_EQ(changed.count(), 1);
    // An empty URL undoes a registration: the screen is a placeholder again.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, QUrl());
    EXPECT_TRUE(registry.isPlaceholder(ViewRegistry::Screen::Home));

    EXPECT_EQ(ViewRegistry::PopupNames().size(), 7);
    EXPECT_FALSE(registry.hasPopup(QStringLiteral("TopupView")));
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("TopupView"), true), nullptr);
    // Registered but no main window to own it: still nothing.
    ViewRegistry::RegisterPopup(QStringLiteral("TopupView"), QUrl(QStringLiteral("qrc:/x/Topup.qml")));
    EXPECT_TRUE(registry.hasPopup(QStringLiteral("TopupView")));
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("TopupView"), true), nullptr);
    ViewRegistry::Clear();
    RegisterBuiltInViews();
}

TEST(Icons, EveryGlyphIsInTheBundledFont)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(Icons::family()));
    // The raw font is read straight from the file, so supportsCharacter() answers for this font
    // alone and no fallback font can hide a missing glyph.
    const QRawFont font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"), 16);
    ASSERT_TRUE(font.isValid());
    Icons icons;
    for (const QString& name : Icons::Names()) {
        const QString glyph = icons.property(name.toLatin1().constData()).toString();
        // A name that is no property yields an empty string and stops here, before at(0) is
        // reached. Size 1 also means a single UTF-16 unit; a surrogate pair would count 2.
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.at(0))) << name.toStdString();
    }
}

// The call log and the prepared answer belong to the whole process, so each test begins with an
// empty log and the answer 0, and leaves no other answer behind.
class NativeMessageBox : public testing::Test {
protected:
    void SetUp() override
    {
        CoreTestControl::ClearCallLog();
        CoreTestControl::SetConfirmAnswer(0);
    }
    void TearDown() override { CoreTestControl::SetConfirmAnswer(0); }
};

TEST_F(NativeMessageBox, WithoutMainWindowTheNativeBoxAnswers)
{
    EXPECT_FALSE(HDS::Test::RunSync(MessageBox::Show(QStringLiteral("hello <b>x</b>"))));
    const auto shown = CoreTestControl::Calls("Core_ShowMessageBox");
    ASSERT_EQ(shown.size(), 1u);
    // The text must reach the native box with its tags unchanged.
    EXPECT_NE(shown[0].find("hello <b>x</b>"), std::string::npos);

    CoreTestControl::SetConfirmAnswer(1);
    EXPECT_TRUE(HDS::Test::RunSync(MessageBox::Confirm(QStringLiteral("sure?"))));
    CoreTestControl::SetConfirmAnswer(0);
    EXPECT_FALSE(HDS::Test::RunSync(MessageBox::Confirm(QStringLiteral("sure?"))));
    EXPECT_EQ(CoreTestControl::Calls("Core_ConfirmMessageBox").size(), 2u);
}

// The vector has its full size before the thread starts, so the thread only fills existing slots,
// and join() orders those writes before the reads below.
TEST_F(NativeMessageBox, FromAForeignThreadReturnsAtOnceAndKeepsOrder)
{
    std::vector<std::optional<QCoro::Task<bool>>> tasks(3);
    std::thread t([&] {
        for (int i = 0; i < 3; ++i) tasks[i].emplace(MessageBox::Show(QStringLiteral("m%1").arg(i)));
    });
    // This thread handles no events while it joins, so a Show() that waited for it would hang
    // here.
    t.join(); // returned without the UI thread doing anything
    for (auto& task : tasks) EXPECT_FALSE(task->isReady());
    // Waiting for the last task alone is enough when order is kept; the count of three and the
    // texts m0, m1, m2 then confirm it.
    ASSERT_TRUE(HDS::Test::SpinUntil([&] { return tasks[2]->isReady(); }));
    const auto shown = CoreTestControl::Calls("Core_ShowMessageBox");
    ASSERT_EQ(shown.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NE(shown[i].find("m" + std::to_string(i)), std::string::npos);
}

// The number 7 must get the color and the glyph of Info, so a value cast from an integer still has
// a complete badge.
TEST(MessageBoxBadge, IconKinds)
{
    EXPECT_EQ(MessageBox::BadgeColor(static_cast<MessageBoxIcon>(7)), MessageBox::BadgeColor(MessageBoxIcon::Info));
    EXPECT_EQ(MessageBox::Glyph(static_cast<MessageBoxIcon>(7)), QStringLiteral("i"));
    EXPECT_EQ(MessageBox::BadgeColor(MessageBoxIcon::Question), QColor(QStringLiteral("#A33B3C")));
    EXPECT_EQ(MessageBox::Glyph(MessageBoxIcon::Error), QStringLiteral("✕"));
}
