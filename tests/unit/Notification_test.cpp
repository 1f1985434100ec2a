/*
 * Follows the notices of a running session from the remaining minutes pushed in to what the user
 * gets: toasts and tips are watched on the window's notice model, sounds in the library's call
 * log. Notification remembers earlier figures, and the settings and the remoting flag are shared
 * by the whole process, so the fixture resets them around each test. Notices reach the window
 * through the event loop, so events must be processed between a push and a look at the result.
 */
#include "Views/Shell/Notification.h"

#include "Core/Config.h"
#include "CoreTestControl.h"
#include "ViewModels/MainViewModel.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using HDS::Client::Config;
using HDS::Client::MainViewModel;
using HDS::Client::MainWindow;
using HDS::Client::Notification;
using HDS::Test::CoreTestControl;

namespace {

// Read from the asset itself, so replacing a sound file needs no change in the expected log lines.
qint64 assetSize(Notification::SoundName s) { return QFile(Notification::AssetPath(s)).size(); }

// The log identifies a sound by its size in bytes, so two sounds can be told apart only while
// their sizes differ.
std::string played(Notification::SoundName s) { return "Audio_PlayNotification " + std::to_string(assetSize(s)); }

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Back to the defaults, which the countdown test relies on to allow both toasts and
        // sounds.
        Config::Data() = Config::ConfigData();
        // Time notices appear only while a stream is running.
        MainViewModel::Instance()->SetRemoting(true);
        Notification::PushTimeLeft(99); // forget earlier figures
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override { MainViewModel::Instance()->SetRemoting(false); }

    // Collects the toasts the window shows.
    std::vector<std::string> DrainToasts(MainWindow& w, QSignalSpy& spy)
    {
        // Delivers the queued notices; without this the spy would still be empty.
        QCoreApplication::processEvents();
        std::vector<std::string> out;
        // The title is read from the model after the fact, once per signal, so push at most one
        // notice between two drains: with two, the later title would be listed twice.
        for (int i = 0; i < spy.count(); ++i) out.push_back(w.Notices()->ToastTitle().toStdString());
        spy.clear();
        return out;
    }
};

TEST_F(NotificationTest, SoundsAreRealWavAssets)
{
    for (auto s : {Notification::SoundName::Connected, Notification::SoundName::Remaining5Min,
                   Notification::SoundName::Remaining10Min, Notification::SoundName::Remaining15Min}) {
        QFile f(Notification::AssetPath(s));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Notification::AssetPath(s).toStdString();
        const QByteArray head = f.read(12);
        // A WAV file starts with "RIFF", a four-byte size, then "WAVE" at offset 8, which is why
        // 12 bytes are enough.
        EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
        // Played twice because a repeat must reach the library again; only the time notices are
        // limited to once.
        Notification::PlaySound(s);
        Notification::PlaySound(s);
        EXPECT_EQ(CoreTestControl::Calls("Audio_PlayNotification"), (std::vector<std::string>{played(s), played(s)}));
        CoreTestControl::ClearCallLog();
    }
    // A value without a sound behind it must not reach the library at all.
    Notification::PlaySound(static_cast<Notification::SoundName>(7));
    EXPECT_TRUE(CoreTestControl::Calls("Audio_PlayNotification").empty());
}

TEST_F(NotificationTest, NoticesFireOnceEachAsTheClockRunsDown)
{
    HDS::Client::MainViewModel::Instance()->SetNeedUpdate(false); // no update check over the network
    MainWindow window;
    QSignalSpy toasts(window.Notices(), &HDS::Client::Views::NoticeModel::toastChanged);
    // The session's remaining time, reported every 20 s as the event stream
    // does, by a clock the test drives from 20 minutes down to none.
    std::vector<std::string> titles;
    for (int secondsLeft = 20 * 60; secondsLeft >= 0; secondsLeft -= 20) {
        // Whole minutes, rounded down: 940, 920 and 900 seconds all push 15, so each notice has to
        // ignore the repeats of its own figure.
        Notification::PushTimeLeft(secondsLeft / 60);
        for (auto& t : DrainToasts(window, toasts)) titles.push_back(t);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"CÒN 15 PHÚT", "CÒN 10 PHÚT", "CÒN 5 PHÚT", "CÒN 2 PHÚT", "CÒN 1 PHÚT"}));
    EXPECT_EQ(window.Notices()->ToastText(), QStringLiteral("Vui lòng nạp thêm để không bị gián đoạn."));
    // The notices at 2 and 1 minutes are silent: five toasts, but three sounds.
    EXPECT_EQ(CoreTestControl::Calls("Audio_PlayNotification"),
              (std::vector<std::string>{played(Notification::SoundName::Remaining15Min),
                                        played(Notification::SoundName::Remaining10Min),
                                        played(Notification::SoundName::Remaining5Min)}));

    // A top-up (more than 15 minutes) lets the notices come again.
    Notification::PushTimeLeft(15);
    // 15 was announced during the countdown, so going back up to it does not count as a top-up.
    EXPECT_TRUE(DrainToasts(window, toasts).empty());
    Notification::PushTimeLeft(16);
    Notification::PushTimeLeft(15);
    EXPECT_EQ(DrainToasts(window, toasts), (std::vector<std::string>{"CÒN 15 PHÚT"}));
    // A negative figure forgets too, and without a stream nothing shows.
    Notification::PushTimeLeft(-1);
    // The -1 has just cleared the memory, so the silence below can come only from the missing
    // stream.
    MainViewModel::Instance()->SetRemoting(false);
    Notification::PushTimeLeft(15);
    EXPECT_TRUE(DrainToasts(window, toasts).empty());
}

TEST_F(NotificationTest, SettingsChooseToastAndSound)
{
    HDS::Client::MainViewModel::Instance()->SetNeedUpdate(false); // no update check over the network
    MainWindow window;
    QSignalSpy toasts(window.Notices(), &HDS::Client::Views::NoticeModel::toastChanged);
    Config::Notification().AllowToast = false;
    Notification::PushTimeLeft(10);
    EXPECT_TRUE(DrainToasts(window, toasts).empty());
    // The two settings are independent: with toasts off, the sound still plays.
    EXPECT_EQ(CoreTestControl::Calls("Audio_PlayNotification").size(), 1u);
    // Makes the notice at 10 possible again; without it the second push of 10 would be ignored as
    // a repeat.
    Notification::PushTimeLeft(16);
    CoreTestControl::ClearCallLog();
    Config::Notification().AllowToast = true;
    Config::Notification().AllowSound = false;
    Notification::PushTimeLeft(10);
    EXPECT_EQ(DrainToasts(window, toasts), (std::vector<std::string>{"CÒN 10 PHÚT"}));
    EXPECT_TRUE(CoreTestControl::Calls("Audio_PlayNotification").empty());
}

TEST_F(NotificationTest, TipsReplaceEachOtherAndHide)
{
    Notification::MakeTip(QStringLiteral("dropped"), 1000);
    QCoreApplication::processEvents(); // no window when it runs: dropped
    HDS::Client::MainViewModel::Instance()->SetNeedUpdate(false); // no update check over the network
    MainWindow window;
    // Tips may be made on any thread. The join makes sure the request is queued before events are
    // processed, and 60 seconds keeps the tip up during the checks.
    std::thread other([] { Notification::MakeTip(QStringLiteral("<b>một</b>"), 60000); });
    other.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.Notices()->TipVisible());
    EXPECT_EQ(window.Notices()->TipText(), QStringLiteral("<b>một</b>"));
    Notification::MakeTip(QStringLiteral("hai"), 1);
    QSignalSpy spy(window.Notices(), &HDS::Client::Views::NoticeModel::tipChanged);
    ASSERT_TRUE(spy.wait(5000)); // shown
    // Showing and hiding may both happen within the first wait. A second wait would then find no
    // further signal and time out, so it runs only while the tip is still visible.
    if (window.Notices()->TipVisible()) ASSERT_TRUE(spy.wait(5000)); // then hidden after 1 ms
    EXPECT_FALSE(window.Notices()->TipVisible());
    // Hiding keeps the text, which shows that the second tip took the place of the first before
    // its 60 seconds were over.
    EXPECT_EQ(window.Notices()->TipText(), QStringLiteral("hai"));
}

} // namespace
