#pragma once
// The host of the streaming library's native video view: an item that owns a
// child window of the main window, kept on the item's rectangle and
// visibility. The native view is created inside that window once, when the
// item is first shown (the remote view's Ready), and destroyed once, when
// the item goes with the main window.

#include <QPointer>
#include <QQuickItem>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class RemoteViewport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit RemoteViewport(QQuickItem* parent = nullptr);
    ~RemoteViewport() override;

    // The native view's parent window, null until first shown.
    QWindow* HostWindow() const { return m_host; }
    // Gives the keyboard to the native view (its hot keys are read there)
    // while a stream is shown; nothing otherwise.
    void FocusVideo();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Creates the host window and the native view on the first show; keeps
    // the host on the item's scene rectangle and visibility.
    void Sync();
    void Destroy();

    QPointer<QQuickWindow> m_window;
    QPointer<QWindow> m_host;
    // Keeps the keyboard with the stream: when the window system hands it to
    // the main window (entering or leaving full screen, closing a popup).
    void FollowFocus();

    QMetaObject::Connection m_frameConnection;
    bool m_created = false;
    bool m_destroyed = false;
    QRect m_lastRect;
};

} // namespace HDS::Client::Views
