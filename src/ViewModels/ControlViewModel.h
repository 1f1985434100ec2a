#pragma once
// The control settings of the settings menu: the Ctrl/Cmd swap, handed to the
// video view at once on every set (also outside a stream, also the same
// value), and the anti-cheat option, only stored. Each page makes its own.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::ViewModels {

class ControlViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool SwapCtrlCmd READ SwapCtrlCmd WRITE SetSwapCtrlCmd NOTIFY SwapCtrlCmdChanged)
    Q_PROPERTY(bool AntiCheatBypass READ AntiCheatBypass WRITE SetAntiCheatBypass NOTIFY AntiCheatBypassChanged)
public:
    using QObject::QObject;

    bool SwapCtrlCmd() const;
    void SetSwapCtrlCmd(bool v);
    bool AntiCheatBypass() const;
    void SetAntiCheatBypass(bool v);

Q_SIGNALS:
    void SwapCtrlCmdChanged();
    void AntiCheatBypassChanged();
};

} // namespace HDS::Client::ViewModels
