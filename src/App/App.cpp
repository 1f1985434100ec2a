#include "App/App.h"

#include "Core/Log.h"
#include "Core/UiMailbox.h"
#include "App/Program.h"
#include "ViewModels/ClientSubscriptions.h"
#include "Views/MainWindow.h"

#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSvgRenderer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace HDS::Client {

namespace {
int g_signalFds[2] = {-1, -1};

// The faces the first screen (the splash or the sign-in screen under the app
// bar) draws are registered before its first frame; the other weights, used
// by later screens, right after it.
constexpr const char* kFirstScreenFonts[] = {":/fonts/Inter-Regular.otf", ":/fonts/Inter-SemiBold.otf",
                                             ":/fonts/MaterialIcons-Regular.ttf"};
constexpr const char* kLaterFonts[] = {":/fonts/Inter-Medium.otf", ":/fonts/Inter-Bold.otf"};

template <size_t N> void AddFonts(const char* const (&files)[N])
{
    for (const char* f : files)
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(f)) < 0) Log::Warn("Cannot load the font {0}", f);
}

void onTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &c, 1);
}
} // namespace

App::App(int& argc, char** argv) : QGuiApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(Program::Name));
    setApplicationDisplayName(QString::fromLatin1(Program::Name));
    setApplicationVersion(QStringLiteral(HDS_VERSION));
    setQuitOnLastWindowClosed(true);
    installTerminationSignals();
}

App::~App()
{
    Teardown();
}

App* App::Instance() { return qobject_cast<App*>(QCoreApplication::instance()); }

void App::ConfigureToolkit()
{
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    qputenv("QT_QUICK_CONTROLS_UNIVERSAL_THEME", "Dark");
    // The program's accent, not the style's blue: checked boxes and switches,
    // focus frames, selections and progress bars of every stock control.
    qputenv("QT_QUICK_CONTROLS_UNIVERSAL_ACCENT", AccentColorName);
}

QIcon App::WindowIcon()
{
    // Drawn once at the sizes the window systems ask for, so that no icon
    // engine plugin is needed to read the picture.
    QSvgRenderer svg(QStringLiteral(":/qt/qml/HALVORADESK/Assets/icon.svg"));
    QIcon icon;
    if (!svg.isValid()) return icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void App::ApplyWindowIcon()
{
    // Every window of the program without an icon of its own (the main
    // window, the message boxes, the popups) shows the app bar's icon.
    QGuiApplication::setWindowIcon(WindowIcon());
}

void App::Initialize() { ApplyLook(); }

void App::ApplyLook()
{
    AddFonts(kFirstScreenFonts);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    ApplyWindowIcon();
}

void App::OnFrameworkInitializationCompleted()
{
    SetResource(QStringLiteral("TitleBarHeight"), 32.0);
    ViewModels::SubscribeToClientReports();
    m_mainWindow = std::make_unique<MainWindow>();
    // The program lives as long as its main window. Waiting for the last
    // window is not enough: a window hidden before it closes (the sign-out
    // on close hides it at once) does not count as the last one closing.
    connect(m_mainWindow.get(), &MainWindow::closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
    // The fonts the first screen does not draw are registered once its
    // frame is out.
    connect(m_mainWindow.get(), &MainWindow::firstFrameDrawnChanged, this, [] { AddFonts(kLaterFonts); },
            Qt::SingleShotConnection);
    m_mainWindow->Show();
}

void App::Teardown()
{
    m_mainWindow.reset();
    // Callers of message boxes that the window's teardown answered (no)
    // finish now, with the window gone, instead of waiting on a loop that
    // will not run again.
    UiMailbox::Flush();
}

void App::installTerminationSignals()
{
    // A termination request (Ctrl+C, a session logout) closes the main window,
    // so the program goes through its normal exit.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
    m_signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        Log::Info("Termination requested, closing the main window");
        if (m_mainWindow) m_mainWindow->Close();
        else quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace HDS::Client
