#pragma once
// The native video view of the streaming library: creation, its session, the
// input and renderer options (each change pushes its whole group), the
// renderer list, and the hot keys, raised on the UI thread as AppCommands.

#include "Models/Renderer.h"
#include "Remote/AppCommand.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace HDS::Client {

class CoreViewport {
public:
    using NativeHandle = void*;
    using AppCommandHandler = std::function<void(AppCommand)>;

    // Creates the native view inside the parent window and returns its handle
    // (null when the library made no view of its own).
    static NativeHandle Create(NativeHandle parent);
    static void Destroy();

    static const std::vector<Models::Renderer>& GetRenderers();

    static void SetMouseLock(bool value);
    static void SetKeyboardGrab(bool value);
    static void PushViewConfig();
    static void SetSwapCtrlCmd(bool value);
    static void DetachInput();

    static void SetVsync(bool value);
    static void SetScale(int32_t value);
    static void SetColor(int32_t value);
    static void SetForce10Bit(bool value);
    static void PushRendererConfig();
    // Takes the four renderer values without a native call, so that the next
    // push carries them (the stored settings, before anything was pushed).
    static void LoadRendererConfig(bool vsync, bool force10Bit, int32_t scale, int32_t colorSpace);

    static void StartSession();
    static void StopSession();

    // The command a hot-key code stands for; None for any unknown code.
    static AppCommand CommandForKey(int32_t keyCode);

    // Native hot-key callback, entered on any thread: queues the command to
    // the UI thread and returns at once.
    static void HotKeyPressed(int32_t keyCode);
    // Native clipboard-change callback, entered on any thread: queues the
    // clipboard handler to the UI thread and returns at once.
    static void ClipboardChanged();

    // Subscribers of OnAppCommand, run on the UI thread; the id removes one.
    static int AddOnAppCommand(AppCommandHandler handler);
    static void RemoveOnAppCommand(int id);
    // What runs on the UI thread after the view reports a clipboard change
    // (the clipboard facade's check); none by default.
    static void SetClipboardHandler(std::function<void()> handler);

    // The options last pushed, for the settings views.
    static bool MouseLock() { return _mouseLock; }
    static bool KeyboardGrab() { return _keyGrab; }
    static bool Vsync() { return _vsync; }
    static bool Force10Bit() { return _force10Bit; }
    static int32_t Scale() { return _scale; }
    static int32_t ColorSpace() { return _colorSpace; }

private:
    static void RaiseAppCommand(AppCommand command);

    static inline bool _mouseLock = false;
    static inline bool _keyGrab = false;
    static inline bool _vsync = false;
    static inline bool _force10Bit = false;
    static inline int32_t _scale = 0;
    static inline int32_t _colorSpace = 0;

    static inline std::map<int, AppCommandHandler> _onAppCommand;
    static inline int _nextHandlerId = 1;
    static inline std::function<void()> _clipboardHandler;
};

} // namespace HDS::Client
