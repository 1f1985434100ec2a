/*
 * Turns key, menu and QML actions on the stream into setting changes, signals, short tips and
 * calls to the viewport or window. The commands wrap the public methods, and the toggles go
 * through the property setters, so a command and a property write take the same path. Keyboard
 * grab and overlay mode live in the settings and full screen in the window; mouse lock and the
 * connection state are members here. The toggles of the two stored settings also start a save,
 * which their setters do not.
 */
#include "ViewModels/RemoteViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreRemote.h"
#include "Remote/CoreViewport.h"
#include "Remote/CoreWindow.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"
#include "Views/HintTips.h"
#include "Views/MainWindow.h"
#include "Views/PopupWindow.h"

#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

namespace HDS::Client::ViewModels {

using Utils::AsyncCommand;
using Utils::SetIfChanged;

namespace {
constexpr uint32_t kSecureAttentionMessage = 14;

// Adapts a function without arguments to the command's action type; the QVariant parameter of the
// command is dropped.
AsyncCommand* Make(QObject* parent, const char* name, std::function<void()> f)
{
    return new AsyncCommand(QString::fromLatin1(name), AsyncCommand::Action([f = std::move(f)](QVariant) { f(); }),
                            parent);
}
} // namespace

RemoteViewModel::RemoteViewModel()
    : m_hintText(QStringLiteral("Đang kết nối đến Cloud PC ...")),
      m_openMenu(Make(this, "OpenMenu", [this] { OpenMenu(); })),
      m_toggleMouseLock(Make(this, "ToggleMouseLock", [this] { ToggleMouseLock(); })),
      m_toggleKeyGrab(Make(this, "ToggleKeyGrab", [this] { ToggleKeyGrab(); })),
      m_toggleFullscreen(Make(this, "ToggleFullscreen", [this] { ToggleFullscreen(); })),
      m_exitFullscreen(Make(this, "ExitFullscreen", [this] { ExitFullscreen(); })),
      m_sendSecureAttention(Make(this, "SendSecureAttention", [this] { SendSecureAttention(); })),
      m_disconnect(Make(this, "Disconnect", [this] { Disconnect(); })),
      m_toggleOverlay(Make(this, "ToggleOverlay", [this] { ToggleOverlay(); }))
{
    // Whoever changes the window's full screen, bindings of Fullscreen read it again.
    connect(MainViewModel::Instance(), &MainViewModel::WindowFullscreenChanged, this,
            &RemoteViewModel::FullscreenChanged);
}

RemoteViewModel* RemoteViewModel::Instance()
{
    // A function-local static is constructed once even if several threads make the first call
    // together.
    static RemoteViewModel* const instance = MoveToUiThread(new RemoteViewModel());
    return instance;
}

RemoteViewModel* RemoteViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    // The engine would otherwise own what create() returns and delete it at its own end, while C++
    // code still uses the shared instance.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

void RemoteViewModel::Tip(const QString& text) { Views::HintTips::Show(text, TipMs); }

void RemoteViewModel::SetMouseLock(bool value)
{
    // An unchanged value ends here, so neither the tip nor the viewport call is repeated.
    if (!SetIfChanged(m_mouseLock, value)) return;
    Q_EMIT MouseLockChanged();
    if (m_connected)
        Tip(value ? QStringLiteral("Nhấn CTRL ALT I để tắt Khóa Chuột") : QStringLiteral("Đã tắt Khóa Chuột"));
    CoreViewport::SetMouseLock(value);
}

bool RemoteViewModel::KeyGrab() const { return Config::Control().KeyboardGrab; }

void RemoteViewModel::SetKeyGrab(bool value)
{
    // Compares with and writes the stored setting itself, so no member can fall out of step with
    // it.
    if (!SetIfChanged(Config::Control().KeyboardGrab, value)) return;
    Q_EMIT KeyGrabChanged();
    if (m_connected)
        Tip(value ? QStringLiteral("Nhấn CTRL ALT K để tắt Khóa Phím") : QStringLiteral("Đã tắt Khóa Phím"));
    CoreViewport::SetKeyboardGrab(value);
}

bool RemoteViewModel::Fullscreen() const { return CoreWindow::IsFullscreen(); }

void RemoteViewModel::SetFullscreen(bool value)
{
    CoreWindow::SetFullscreen(value);
    // Handlers must accept repeats: the same change can also arrive through the MainViewModel
    // connection made in the constructor.
    Q_EMIT FullscreenChanged();
    if (m_connected)
        Tip(value ? QStringLiteral("Nhấn CTRL ALT F để thoát toàn màn hình") : QStringLiteral("Đã thoát toàn màn hình"));
}

int RemoteViewModel::OverlayMode() const { return Config::Display().OverlayMode; }

void RemoteViewModel::SetOverlayMode(int value)
{
    // The setting is written before the signal goes out, because OverlayViewModel answers the
    // signal by reading the setting again.
    if (SetIfChanged(Config::Display().OverlayMode, int32_t(value))) Q_EMIT OverlayModeChanged();
}

void RemoteViewModel::SetConnecting(bool value)
{
    if (SetIfChanged(m_connecting, value)) Q_EMIT ConnectingChanged();
}

void RemoteViewModel::SetConnected(bool value)
{
    if (SetIfChanged(m_connected, value)) Q_EMIT ConnectedChanged();
}

void RemoteViewModel::SetHintText(const QString& value)
{
    if (SetIfChanged(m_hintText, value)) Q_EMIT HintTextChanged();
}

void RemoteViewModel::OpenMenu() { Views::PopupWindow::Open(QStringLiteral("MenuView"), true); }

void RemoteViewModel::ToggleMouseLock() { SetMouseLock(!m_mouseLock); }

void RemoteViewModel::ToggleKeyGrab()
{
    SetKeyGrab(!Config::Control().KeyboardGrab);
    Config::SaveInBackground();
}

void RemoteViewModel::ToggleFullscreen() { SetFullscreen(!CoreWindow::IsFullscreen()); }

// Unlike the toggle, this can be repeated without turning full screen back on. The signal goes out
// even without a main window; the tip needs both a window and a connection.
void RemoteViewModel::ExitFullscreen()
{
    auto* main = MainWindow::Instance();
    if (main) main->SetFullscreen(false);
    Q_EMIT FullscreenChanged();
    if (m_connected && main) Tip(QStringLiteral("Đã thoát toàn màn hình"));
}

void RemoteViewModel::SendSecureAttention()
{
    // Asks the connection itself, not m_connected, which is only as current as the last
    // SetConnected call.
    if (CoreRemote::IsConnected()) CoreRemote::SendMessage(kSecureAttentionMessage, QString());
}

void RemoteViewModel::Disconnect()
{
    const auto& hook = MainViewModel::Remote();
    // The hook is tested before the call because it may not be set.
    if (m_connected && hook.Disconnect) hook.Disconnect();
}

void RemoteViewModel::ToggleOverlay()
{
    const int current = Config::Display().OverlayMode;
    // Cycles 0, 1, 2 and back to 0; a stored value outside that range, such as 7, also goes to 0.
    const int next = current == 0 ? 1 : current == 1 ? 2 : 0;
    SetOverlayMode(next);
    // Shown without a connection too, unlike the tips of the other toggles.
    Tip(next == 1   ? QStringLiteral("Đã hiển thị Overlay")
        : next == 2 ? QStringLiteral("Đã vô hiệu Overlay, nhấn CTRL ALT O để ẩn")
                    : QStringLiteral("Đã ẩn Overlay, nhấn CTRL ALT O để bật lại"));
    Config::SaveInBackground();
}

} // namespace HDS::Client::ViewModels
