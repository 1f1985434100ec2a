#pragma once
// The stream as the user controls it (mouse lock, keyboard grab, full screen,
// overlay mode), the state of the connection attempt, and the in-stream
// commands. One shared instance on the UI thread; QML reaches it as the
// singleton RemoteViewModel.

#include "Utils/AsyncCommand.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class RemoteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool MouseLock READ MouseLock WRITE SetMouseLock NOTIFY MouseLockChanged)
    Q_PROPERTY(bool KeyGrab READ KeyGrab WRITE SetKeyGrab NOTIFY KeyGrabChanged)
    Q_PROPERTY(bool Fullscreen READ Fullscreen WRITE SetFullscreen NOTIFY FullscreenChanged)
    Q_PROPERTY(int OverlayMode READ OverlayMode WRITE SetOverlayMode NOTIFY OverlayModeChanged)
    Q_PROPERTY(bool Connecting READ Connecting WRITE SetConnecting NOTIFY ConnectingChanged)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected NOTIFY ConnectedChanged)
    Q_PROPERTY(QString HintText READ HintText WRITE SetHintText NOTIFY HintTextChanged)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* OpenMenuCommand READ OpenMenuCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ToggleMouseLockCommand READ ToggleMouseLockCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ToggleKeyGrabCommand READ ToggleKeyGrabCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ToggleFullscreenCommand READ ToggleFullscreenCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ExitFullscreenCommand READ ExitFullscreenCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* SendSecureAttentionCommand READ SendSecureAttentionCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* DisconnectCommand READ DisconnectCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ToggleOverlayCommand READ ToggleOverlayCommand CONSTANT)
public:
    static RemoteViewModel* Instance();
    static RemoteViewModel* create(QQmlEngine*, QJSEngine*);

    static constexpr int TipMs = 5000;

    bool MouseLock() const { return m_mouseLock; }
    // Store, notify, tip (while connected), then the video view.
    void SetMouseLock(bool value);
    // The saved keyboard-grab setting; not saved to disk here.
    bool KeyGrab() const;
    void SetKeyGrab(bool value);
    // The main window's full screen; every write reaches the window and notifies.
    bool Fullscreen() const;
    void SetFullscreen(bool value);
    // The saved overlay mode (0 hidden, 1 shown, 2 reduced).
    int OverlayMode() const;
    void SetOverlayMode(int value);
    bool Connecting() const { return m_connecting; }
    void SetConnecting(bool value);
    bool Connected() const { return m_connected; }
    void SetConnected(bool value);
    const QString& HintText() const { return m_hintText; }
    void SetHintText(const QString& value);

    // The operations behind the commands.
    void OpenMenu();
    void ToggleMouseLock();
    void ToggleKeyGrab();
    void ToggleFullscreen();
    void ExitFullscreen();
    void SendSecureAttention();
    void Disconnect();
    void ToggleOverlay();

    Utils::AsyncCommand* OpenMenuCommand() const { return m_openMenu; }
    Utils::AsyncCommand* ToggleMouseLockCommand() const { return m_toggleMouseLock; }
    Utils::AsyncCommand* ToggleKeyGrabCommand() const { return m_toggleKeyGrab; }
    Utils::AsyncCommand* ToggleFullscreenCommand() const { return m_toggleFullscreen; }
    Utils::AsyncCommand* ExitFullscreenCommand() const { return m_exitFullscreen; }
    Utils::AsyncCommand* SendSecureAttentionCommand() const { return m_sendSecureAttention; }
    Utils::AsyncCommand* DisconnectCommand() const { return m_disconnect; }
    Utils::AsyncCommand* ToggleOverlayCommand() const { return m_toggleOverlay; }

Q_SIGNALS:
    void MouseLockChanged();
    void KeyGrabChanged();
    void FullscreenChanged();
    void OverlayModeChanged();
    void ConnectingChanged();
    void ConnectedChanged();
    void HintTextChanged();

private:
    RemoteViewModel();
    static void Tip(const QString& text);

    bool m_mouseLock = false;
    bool m_connecting = false;
    bool m_connected = false;
    QString m_hintText;
    Utils::AsyncCommand* m_openMenu;
    Utils::AsyncCommand* m_toggleMouseLock;
    Utils::AsyncCommand* m_toggleKeyGrab;
    Utils::AsyncCommand* m_toggleFullscreen;
    Utils::AsyncCommand* m_exitFullscreen;
    Utils::AsyncCommand* m_sendSecureAttention;
    Utils::AsyncCommand* m_disconnect;
    Utils::AsyncCommand* m_toggleOverlay;
};

} // namespace HDS::Client::ViewModels
