#pragma once
// What the layers below the screens ask of the program's main window: full
// screen and the tip and toast over the stream. The main window registers
// itself at start-up and withdraws at teardown, so nothing down here needs
// to know the window's type.

#include <QString>

namespace HDS::Client {

class ShellHost {
public:
    virtual ~ShellHost() = default;

    // UI thread.
    virtual void SetFullscreen(bool value) = 0;
    virtual bool IsFullscreen() const = 0;
    virtual void ShowTip(const QString& text, int ms) = 0;
    virtual void ShowToast(const QString& title, const QString& text, int ms) = 0;

    // UI thread. A later registration replaces the earlier one; Unregister
    // forgets the host only if it is still the registered one.
    static void Register(ShellHost* host);
    static void Unregister(ShellHost* host);
    // UI thread: the registered host, or null.
    static ShellHost* Current();

    // Any thread: handed to a long-lived object on the UI thread, in call
    // order; there the host registered at that moment shows it. Dropped
    // when no host is registered by then, or no application runs.
    static void PostTip(const QString& text, int ms);
    static void PostToast(const QString& title, const QString& text, int ms);
};

} // namespace HDS::Client
