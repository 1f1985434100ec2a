/*
 * Wraps a plain function or a coroutine as a command object. Both execute(), which drops the task,
 * and ExecuteAsync(), which hands it to the caller, go through run(), where exceptions are caught
 * and logged. m_running counts overlapping runs of the coroutine kind.
 */
#include "Utils/AsyncCommand.h"

#include "Core/Log.h"

#include <QPointer>

#include <exception>

namespace HDS::Client::Utils {

AsyncCommand::AsyncCommand(QString name, AsyncAction action, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_async(std::move(action))
{
}

AsyncCommand::AsyncCommand(QString name, Action action, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_sync(std::move(action))
{
}

void AsyncCommand::setCanExecute(bool value)
{
    if (m_canExecute == value) return;
    m_canExecute = value;
    Q_EMIT canExecuteChanged();
}

void AsyncCommand::execute(const QVariant& parameter) { run(parameter); }

QCoro::Task<void> AsyncCommand::ExecuteAsync(QVariant parameter) { return run(std::move(parameter)); }

QCoro::Task<void> AsyncCommand::run(QVariant parameter)
{
    if (m_sync) {
        try {
            m_sync(parameter);
        } catch (const std::exception& e) {
            Log::Error("Command {0} failed: {1}", m_name.toStdString(), e.what());
        } catch (...) {
            Log::Error("Command {0} failed", m_name.toStdString());
        }
        co_return;
    }
    if (!m_async) co_return;
    // The command may be destroyed while the action is suspended. The guarded pointer then becomes
    // null, and the log uses the local copy of the name, not the member.
    QPointer<AsyncCommand> self(this);
    const QString name = m_name;
    // Only the steps from 0 to 1 and back to 0 notify, so a second overlapping run emits nothing.
    if (++m_running == 1) Q_EMIT runningChanged();
    try {
        co_await m_async(std::move(parameter));
    } catch (const std::exception& e) {
        Log::Error("Command {0} failed: {1}", name.toStdString(), e.what());
    } catch (...) {
        Log::Error("Command {0} failed", name.toStdString());
    }
    if (!self) co_return;
    if (--m_running == 0) Q_EMIT runningChanged();
}

} // namespace HDS::Client::Utils
