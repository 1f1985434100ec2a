#pragma once
// A command that QML binds to: execute() runs the action; running is true
// while at least one run of an asynchronous action is in progress. A direct
// call runs even while an earlier run is going (the caller decides whether to
// bind enabled to !running). An exception that escapes the action is logged,
// never thrown into the event loop.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace HDS::Client::Utils {

class AsyncCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Commands belong to their view models")
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool canExecute READ canExecute WRITE setCanExecute NOTIFY canExecuteChanged)
public:
    using AsyncAction = std::function<QCoro::Task<void>(QVariant)>;
    using Action = std::function<void(QVariant)>;

    AsyncCommand(QString name, AsyncAction action, QObject* parent = nullptr);
    AsyncCommand(QString name, Action action, QObject* parent = nullptr);

    bool running() const { return m_running > 0; }
    bool canExecute() const { return m_canExecute; }
    void setCanExecute(bool value);

    // Starts the action with the parameter; returns once it is started (an
    // asynchronous action goes on in the event loop).
    Q_INVOKABLE void execute(const QVariant& parameter = QVariant());
    // The same, for C++ callers that want to wait for the end.
    QCoro::Task<void> ExecuteAsync(QVariant parameter = QVariant());

Q_SIGNALS:
    void runningChanged();
    void canExecuteChanged();

private:
    QCoro::Task<void> run(QVariant parameter);

    QString m_name;
    AsyncAction m_async;
    Action m_sync;
    int m_running = 0;
    bool m_canExecute = true;
};

} // namespace HDS::Client::Utils
