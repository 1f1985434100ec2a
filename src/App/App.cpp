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
#include <QQuickWindow>
#include <QResource>
#include <QSocketNotifier>
#include <QSvgRenderer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace HDS::Client {

namespace {
int g_signalFds[2] = {-1, -1};

// The faces the first screen (the splash or the sign-in screen under the app
// bar, with the banner's bold name) draws are registered before its first
// frame; the other weight, used by later screens, right after it.
constexpr const char* kFirstScreenFonts[] = {":/fonts/Inter-Regular.otf", ":/fonts/Inter-SemiBold.otf",
                                             ":/fonts/Inter-Bold.otf", ":/fonts/MaterialIcons-Regular.ttf"};
constexpr const char* kLaterFonts[] = {":/fonts/Inter-Medium.otf"};

// The fonts sit uncompressed in the resources (see src/CMakeLists.txt): the
// font database keeps a view of them there, and FreeType reads each face in
// place, where a font added by its file name is copied out of the resources
// at its registration and again at each face's first use.
bool AddFont(const char* file)
{
    const QResource resource(QString::fromLatin1(file));
    if (!resource.isValid()) return false;
    const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
        ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size()))
        : resource.uncompressedData();
    return QFontDatabase::addApplicationFontFromData(data) >= 0;
}

template <size_t N> void AddFonts(const char* const (&files)[N])
{
    // Qt reads the system's fonts at the first use of its font database, and
    // faces added before that are registered again before the system's own:
    // an installed copy of the same family then wins, and the icon font's
    // installed WOFF2 file takes tens of milliseconds to unpack where our
    // TrueType copy takes a fraction of one. Reading the system's fonts first
    // (the first text needs them anyway) keeps the program's faces in front.
    (void)QFontDatabase::families();
    for (const char* f : files)
        if (!AddFont(f)) Log::Warn("Cannot load the font {0}", f);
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
    // The style is named through the environment rather than QQuickStyle, so
    // that the control library is not linked into the program: it loads with
    // the first screen that uses a stock control, after the first frame, and
    // the sign-in screen is drawn without it. Set as firmly as the style's
    // call did, which a user's own setting did not override either.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Universal");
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

void App::Initialize()
{
    // The QML types load on the engine's own thread meanwhile.
    MainWindow::StartLoading();
    ApplyFirstScreenLook();
}

void App::ApplyLook()
{
    ApplyFirstScreenLook();
    ApplyWindowIcon();
}

void App::ApplyFirstScreenLook()
{
    AddFonts(kFirstScreenFonts);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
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
    // frame is out, and the window icon (drawn from its picture at every
    // size a window system asks for; the frameless window shows none of its
    // own) is set then.
    connect(
        m_mainWindow.get(), &MainWindow::firstFrameDrawnChanged, this,
        [] {
            AddFonts(kLaterFonts);
            ApplyWindowIcon();
        },
        Qt::SingleShotConnection);
    m_mainWindow->Show();
}

bool App::HasMainWindow() const { return m_mainWindow && m_mainWindow->Window(); }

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
