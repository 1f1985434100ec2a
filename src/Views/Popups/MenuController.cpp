/*
 * Runs the settings menu from its first window to its close. The view hands over the window, on
 * which the controller sets the size limits, filters key presses and watches visibility. The
 * window being hidden and the controller being destroyed both lead to Closed(), which acts once:
 * it remembers the page, lets the pages unload and then saves the settings.
 */
#include "Views/Popups/MenuController.h"

#include "Core/Config.h"
#include "Core/Revision.h"
#include "Views/Theme.h"

#include <QKeyEvent>

namespace HDS::Client::Views::Popups {

namespace {
// Shared by all controllers: Closed() writes it and the constructor takes it without a range
// check. An index outside the pages would show "..." as the name and an empty page address.
int g_remembered = 0;

// Parallel to pageNames(): entry i is the file of the i-th name, so a page has to be added,
// removed or moved in both lists together.
const char* const kPageFiles[] = {"VideoPage",   "DisplayPage", "AudioPage",   "ClipboardPage",
                                  "ControlPage", "GamepadPage", "NetworkPage", "NotificationPage"};
} // namespace

MenuController::MenuController(QObject* parent) : QObject(parent), m_index(g_remembered) {}

MenuController::~MenuController()
{
    // The filter goes first; Closed() then covers a menu destroyed while its window is still
    // visible, and does nothing if the hiding was already handled.
    if (m_window) m_window->removeEventFilter(this);
    Closed();
}

const QStringList& MenuController::pageNames()
{
    static const QStringList names{QStringLiteral("Video"),    QStringLiteral("Hiển Thị"),   QStringLiteral("Âm Thanh"),
                                   QStringLiteral("Clipboard"), QStringLiteral("Điều Khiển"), QStringLiteral("Tay Cầm"),
                                   QStringLiteral("Kết Nối"),   QStringLiteral("Thông Báo")};
    return names;
}

QUrl MenuController::PageUrl(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kPageFiles))) return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/MenuPages/%1.qml").arg(QLatin1String(kPageFiles[index])));
}

QString MenuController::footer() { return QStringLiteral("HDS Client v%1").arg(QLatin1String(Revision::Version)); }

QString MenuController::pageName() const { return pageNames().value(m_index, QStringLiteral("...")); }

QUrl MenuController::pageSource() const { return PageUrl(m_index); }

void MenuController::setCurrentIndex(int index)
{
    if (index < 0 || index >= pageNames().size() || index == m_index) return;
    m_index = index;
    Q_EMIT currentIndexChanged();
}

int MenuController::RememberedIndex() { return g_remembered; }

void MenuController::SetRememberedIndex(int index) { g_remembered = index; }

bool MenuController::ClosesOn(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_X) return false;
#ifdef Q_OS_MACOS
    const Qt::KeyboardModifiers physicalCtrl = Qt::MetaModifier;
#else
    const Qt::KeyboardModifiers physicalCtrl = Qt::ControlModifier;
#endif
    // Other modifiers are masked out, so Ctrl+Shift+X closes the menu as well, while Shift+X does
    // not.
    return (modifiers & (physicalCtrl | Qt::AltModifier)) != 0;
}

void MenuController::setWindow(QQuickWindow* window)
{
    if (m_window == window) return;
    if (m_window) {
        m_window->removeEventFilter(this);
        // Without this, hiding a window the controller has let go of would still count as closing
        // the menu.
        disconnect(m_visibleConnection);
    }
    m_window = window;
    if (m_window) {
        m_hadWindow = true;
        const int bar = static_cast<int>(Theme::TitleBarHeight);
        // The limits are for the page area; the popup draws its title bar inside the window, so
        // its height is added to both.
        m_window->setMinimumSize(QSize(MinWidth, MinHeight + bar));
        m_window->setMaximumSize(QSize(MaxWidth, MaxHeight + bar));
        m_window->installEventFilter(this);
        // Hiding is the event to watch, because a closed popup's window is kept hidden for reuse
        // and may not be destroyed.
        m_visibleConnection = connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) Closed();
        });
    }
    Q_EMIT windowChanged();
}

bool MenuController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ClosesOn(key->key(), key->modifiers())) m_window->close();
    }
    return false; // the key goes on as usual
}

void MenuController::Closed()
{
    // A view that never had a window (a preview) was never a menu.
    if (m_closed || !m_hadWindow) return;
    // Never reset, so a controller handles one close; set before the signal, so that a handler
    // leading back here finds the work done.
    m_closed = true;
    g_remembered = m_index;
    Q_EMIT closing();
    // Every close writes the settings, also when nothing changed.
    Config::SaveInBackground();
}

} // namespace HDS::Client::Views::Popups
