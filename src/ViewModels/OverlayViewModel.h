#pragma once
// The in-stream overlay's state: the bar is open while the overlay is shown
// (a stream in full screen) and the overlay mode is not hidden; compact
// (mode 2) dims it and hides the machine name and the menu button. The mode
// is read from the display setting only when the view's visibility changes
// or RemoteViewModel announces OverlayMode, so a setting changed without
// that announcement changes nothing until then. One per overlay view; UI
// thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::ViewModels {

class OverlayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Whether the overlay is shown at all (a stream in full screen).
    Q_PROPERTY(bool ViewVisible READ ViewVisible WRITE SetViewVisible NOTIFY ViewVisibleChanged)
    Q_PROPERTY(bool PopupOpen READ PopupOpen NOTIFY StateChanged)
    Q_PROPERTY(bool Compact READ Compact NOTIFY StateChanged)
    Q_PROPERTY(double Opacity READ Opacity NOTIFY StateChanged)
public:
    static constexpr int Hidden = 0;
    static constexpr int CompactMode = 2;

    explicit OverlayViewModel(QObject* parent = nullptr);

    bool ViewVisible() const { return m_viewVisible; }
    void SetViewVisible(bool value);
    bool PopupOpen() const { return m_popupOpen; }
    bool Compact() const { return m_compact; }
    double Opacity() const { return m_compact ? 0.5 : 1.0; }

    // Applies the stored mode and the visibility.
    void UpdateState();

Q_SIGNALS:
    void ViewVisibleChanged();
    void StateChanged();

private:
    bool m_viewVisible = false;
    bool m_popupOpen = false;
    bool m_compact = false;
};

} // namespace HDS::Client::ViewModels
