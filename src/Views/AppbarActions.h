#pragma once
// What the app bar's buttons and menu items do. QML reaches it as the
// singleton AppbarActions; everything runs on the UI thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace HDS::Client::Views {

class AppbarActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static inline const QString RestartQuestion = QStringLiteral(
        "Bạn có muốn khởi động lại máy?\n\nToàn bộ dữ liệu trên máy thuê sẽ bị xóa sạch và mất hơn 01 phút để máy khởi động lại.");

    // The settings menu, only while signed in or with the test settings.
    Q_INVOKABLE void openMainMenu();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openTopup();
    Q_INVOKABLE void newInstance();
    // Starts the sign-out and does not wait for it.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void openStats();
    Q_INVOKABLE void switchGateway();
    // Flips the saved keep-alive flag through SessionViewModel and saves.
    Q_INVOKABLE void keepSessionAlive();
    // Posts the restart confirmation and request.
    Q_INVOKABLE void restartPC();
    // Ends an established stream as the user's own disconnect.
    Q_INVOKABLE void disconnectPC();

    // Asks to confirm; sends the reboot only when confirmed and the stream
    // still runs.
    static QCoro::Task<void> RestartPC();
};

} // namespace HDS::Client::Views
