#pragma once
// A real main window on the offscreen platform with screens and popups that
// the test registers from QML files of its own. Any Qt warning while the
// window lives (a QML warning included) fails the test.

#include "CoreTestControl.h"
#include "EventLoopWait.h"
#include "Net/NetworkUtil.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/RemoteViewModel.h"
#include "Views/MainWindow.h"
#include "Views/PopupWindow.h"
#include "Views/ViewRegistry.h"

#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace HDS::Test {

class ShellFixture : public ::testing::Test {
protected:
    static inline QStringList warnings;
    static inline QMutex warningsMutex;
    static inline QtMessageHandler previousHandler = nullptr;

    static void RecordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
            QMutexLocker lock(&warningsMutex);
            warnings << text;
        }
        if (previousHandler) previousHandler(type, context, text);
    }

    QTemporaryDir qmlDir;
    std::unique_ptr<Client::MainWindow> main;

    // Writes a QML file into the test's folder and returns its URL.
    QUrl WriteQml(const QString& name, const QString& body)
    {
        const QString path = qmlDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body.toUtf8());
        return QUrl::fromLocalFile(path);
    }

    QUrl TestScreen(const QString& objectName)
    {
        return WriteQml(objectName + QStringLiteral(".qml"),
                        QStringLiteral("import QtQuick\nItem { objectName: \"%1\" }\n").arg(objectName));
    }

    QUrl TestPopup(const QString& name, const QString& title)
    {
        const QString titleLine = title.isNull() ? QString() : QStringLiteral("property string title: \"%1\"\n").arg(title);
        return WriteQml(name + QStringLiteral(".qml"),
                        QStringLiteral("import QtQuick\nItem {\nobjectName: \"%1View\"\n%2width: 240\nheight: 120\n}\n")
                            .arg(name, titleLine));
    }

    void SetUp() override
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        {
            QMutexLocker lock(&warningsMutex);
            warnings.clear();
        }
        previousHandler = qInstallMessageHandler(RecordMessage);
        CoreTestControl::ClearCallLog();
        auto* vm = Client::MainViewModel::Instance();
        vm->SetNeedUpdate(false);
        vm->SetLogged(false);
        // An earlier test's sign-out message would greet this test's sign-in
        // screen with a box.
        vm->SetLogoutMessage(QString());
        vm->SetAccount(nullptr);
        vm->SetRemoting(false);
        vm->SetWindowActive(true);
        Client::ViewModels::RemoteViewModel::Instance()->SetConnected(false);
        Client::MainViewModel::SetRemoteHook({});
        Client::Views::ViewRegistry::Clear();
        // The home screen pings and runs the NAT test while it is shown: only
        // address literals resolve, so no test reaches the real network (a
        // test that wants names installs its own resolver after this).
        Client::NetworkUtil::SetResolver([](const QString& host, std::function<void(QList<Client::IpAddress>)> done) {
            const std::optional<Client::IpAddress> address = Client::IpAddress::Parse(host);
            done(address ? QList<Client::IpAddress>{*address} : QList<Client::IpAddress>{});
        });
        main = std::make_unique<Client::MainWindow>();
        ASSERT_NE(main->Window(), nullptr);
        main->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main->Window()));
        // The window's first frame, and what is made after it (the remote view).
        ASSERT_TRUE(SpinUntil([&] { return RemoteViewMade(); }));
    }

    bool RemoteViewMade() const
    {
        auto* loader = Find<QQuickItem>(QStringLiteral("remoteLoader"));
        return loader && loader->property("item").value<QObject*>() != nullptr;
    }

    void TearDown() override
    {
        Client::Views::PopupWindow::CloseAll();
        // A box a test left open answers no and goes, or the next test of
        // this process would find it first.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) w->close();
        main.reset();
        Spin(std::chrono::milliseconds(10)); // deferred deletions of closed windows
        Client::NetworkUtil::Stop();
        Client::NetworkUtil::SetResolver({});
        Client::Views::ViewRegistry::Clear();
        Client::Views::RegisterBuiltInViews();
        Client::MainViewModel::SetRemoteHook({});
        Client::MainWindow::SetNewInstanceLauncher({});
        qInstallMessageHandler(previousHandler);
        QMutexLocker lock(&warningsMutex);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    QQuickWindow* Window() const { return main->Window(); }

    template <class T = QQuickItem>
    T* Find(const QString& name, QQuickWindow* window = nullptr) const
    {
        QQuickWindow* w = window ? window : Window();
        if (T* found = w->contentItem()->findChild<T*>(name)) return found;
        // Items declared in the window's markup hang off the window itself.
        return w->findChild<T*>(name);
    }

    // The item of the current screen.
    QQuickItem* CurrentScreen() const
    {
        auto* loader = Find<QQuickItem>(QStringLiteral("screenLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    // Saves a picture of the window when HDS_SCREENSHOT_DIR names a folder
    // (the screenshots of the shell are taken by running the tests with it).
    static void Shot(QQuickWindow* window, const char* name)
    {
        const QByteArray dir = qgetenv("HDS_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window) return;
        Spin(std::chrono::milliseconds(300)); // let animations settle
        window->grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                                  QStringLiteral(".png"));
    }

    // Makes a window the one that takes the keyboard, as a user's click or the
    // window manager would. Without it keys go nowhere on a real window system:
    // a window gets no focus of its own when shown (only the offscreen
    // platform activates every window it shows), and a Qt Quick window hands
    // keys only to its active focus item, which it has only while active.
    // The focus window itself is waited for: a window counts as active while
    // one of its popups has the focus, and a popup just hidden keeps it until
    // the window system's focus change arrives, with the keys still going to
    // the popup.
    static void Activate(QWindow* window)
    {
        ASSERT_NE(window, nullptr);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }));
    }

    static QPoint Center(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    static void Click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item->window(), button, {}, Center(item));
    }
};

} // namespace HDS::Test
