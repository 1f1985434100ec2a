/*
 * Forwards view and renderer options to the native streaming library and brings its callbacks back
 * to the UI thread. The option fields are static, and the library takes them in groups, so a
 * setter stores its value first and then sends every field of its group. Hot-key and clipboard
 * callbacks only queue work; subscribers and the clipboard handler are looked up later, when that
 * work runs. The subscriber map has no lock, so adding and removing belong on the UI thread too.
 */
#include "CoreViewport.h"

#include "NativeCore.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace HDS::Client {

namespace {
uint8_t Byte(bool value) { return value ? 1 : 0; }

// Windows virtual-key codes that the native view reports for its hot keys.
constexpr int32_t kKeyX = 0x58;
constexpr int32_t kKeyEnd = 0x23;
constexpr int32_t kKeyI = 0x49;
constexpr int32_t kKeyK = 0x4B;
constexpr int32_t kKeyF = 0x46;
constexpr int32_t kKeyO = 0x4F;
constexpr int32_t kKeyPlus = 0xBB;
constexpr int32_t kKeyMinus = 0xBD;
constexpr int32_t kKey0 = 0x30;
constexpr int32_t kReleaseInputGesture = 0xDEAD; // right Ctrl pressed twice

// Queues work to the UI thread; dropped when there is no application object.
template <class Fn> void PostToUi(Fn&& fn)
{
    // Queued even when the caller is already on the UI thread, so a handler never runs inside the
    // native callback.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}
} // namespace

CoreViewport::NativeHandle CoreViewport::Create(NativeHandle parent)
{
    return HDS_NATIVE(View_Create)(parent, &CoreViewport::HotKeyPressed, &CoreViewport::ClipboardChanged);
}

void CoreViewport::Destroy() { HDS_NATIVE(View_Destroy)(); }

const std::vector<Models::Renderer>& CoreViewport::GetRenderers()
{
    static const std::vector<Models::Renderer> renderers{
        Models::Renderer(QStringLiteral("DirectX 11"), QStringLiteral("d3d11"), true)};
    return renderers;
}

void CoreViewport::SetMouseLock(bool value)
{
    _mouseLock = value;
    PushViewConfig();
}

void CoreViewport::SetKeyboardGrab(bool value)
{
    _keyGrab = value;
    PushViewConfig();
}

void CoreViewport::PushViewConfig() { HDS_NATIVE(View_SetConfig)(Byte(_mouseLock), Byte(_keyGrab)); }

// Not kept in a field, so PushViewConfig does not send it again.
void CoreViewport::SetSwapCtrlCmd(bool value) { HDS_NATIVE(View_SetCtrlCmdSwap)(Byte(value)); }

void CoreViewport::DetachInput() { HDS_NATIVE(View_DetachInput)(); }

void CoreViewport::SetVsync(bool value)
{
    _vsync = value;
    PushRendererConfig();
}

void CoreViewport::SetScale(int32_t value)
{
    _scale = value;
    PushRendererConfig();
}

void CoreViewport::SetColor(int32_t value)
{
    _colorSpace = value;
    PushRendererConfig();
}

void CoreViewport::SetForce10Bit(bool value)
{
    _force10Bit = value;
    PushRendererConfig();
}

void CoreViewport::PushRendererConfig()
{
    // After LoadRendererConfig(true, false, 2, 1), SetScale(3) sends 1, 0, 3, 1: the loaded values
    // go along with the changed one.
    HDS_NATIVE(Renderer_SetConfig)(Byte(_vsync), Byte(_force10Bit), _scale, _colorSpace);
}

void CoreViewport::LoadRendererConfig(bool vsync, bool force10Bit, int32_t scale, int32_t colorSpace)
{
    _vsync = vsync;
    _force10Bit = force10Bit;
    _scale = scale;
    _colorSpace = colorSpace;
}

void CoreViewport::StartSession() { HDS_NATIVE(View_StartSession)(); }

void CoreViewport::StopSession() { HDS_NATIVE(View_StopSession)(); }

AppCommand CoreViewport::CommandForKey(int32_t keyCode)
{
    switch (keyCode) {
    case kKeyX: return AppCommand::OpenMenu;
    case kKeyEnd: return AppCommand::SendSecureAttention;
    case kKeyI: return AppCommand::ToggleMouseLock;
    case kKeyK: return AppCommand::ToggleKeyGrab;
    case kReleaseInputGesture: return AppCommand::DetachInput;
    case kKeyF: return AppCommand::ToggleFullscreen;
    case kKeyO: return AppCommand::ToggleOverlay;
    case kKeyPlus: return AppCommand::ZoomIn;
    case kKeyMinus: return AppCommand::ZoomOut;
    case kKey0: return AppCommand::ResetZoom;
    default: return AppCommand::None;
    }
}

void CoreViewport::HotKeyPressed(int32_t keyCode)
{
    // Touches no state here: only the command, by value, crosses threads.
    const AppCommand command = CommandForKey(keyCode);
    PostToUi([command] { RaiseAppCommand(command); });
}

void CoreViewport::ClipboardChanged()
{
    PostToUi([] {
        // Tested when the queued work runs, so a handler replaced or cleared in the meantime takes
        // effect.
        if (_clipboardHandler) _clipboardHandler();
    });
}

void CoreViewport::RaiseAppCommand(AppCommand command)
{
    // A copy: a subscriber may remove itself or others while it runs.
    const auto subscribers = _onAppCommand;
    // Runs in ascending id order, which is the order of subscription. A handler removed during the
    // loop still gets this command, and one added waits for the next. Unknown key codes arrive
    // here as None, so subscribers must tolerate it.
    for (const auto& [id, handler] : subscribers) handler(command);
}

int CoreViewport::AddOnAppCommand(AppCommandHandler handler)
{
    // Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a later
    // subscriber.
    const int id = _nextHandlerId++;
    _onAppCommand.emplace(id, std::move(handler));
    return id;
}

// An unknown or already removed id changes nothing.
void CoreViewport::RemoveOnAppCommand(int id) { _onAppCommand.erase(id); }

void CoreViewport::SetClipboardHandler(std::function<void()> handler) { _clipboardHandler = std::move(handler); }

} // namespace HDS::Client
