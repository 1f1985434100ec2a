#include "Core/CredentialStore.h"

#include "Core/AsyncSignal.h"
#include "Core/KeychainModule.h"
#include "Core/SharedLibrary.h"

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace HDS::Client {

namespace {

const QString kNoAnswer = QStringLiteral("the credential store did not answer");

using KeychainModule::Answer;
using KeychainModule::Operation;

// The store's library, opened at the first call.
const SharedLibrary g_module(KeychainModule::FileName, SharedLibrary::Where::BesideProgram);

// The jobs still out, to end them at Shutdown. Caller's thread only.
std::set<QObject*>& Running()
{
    static std::set<QObject*> jobs;
    return jobs;
}

// One result, handed to the awaiting coroutine.
template <class R>
struct Outcome {
    std::mutex mutex;
    std::optional<R> result;
    Http::AsyncSignal::Notifier wake;

    void Deliver(R r)
    {
        {
            std::lock_guard lock(mutex);
            if (result) return; // the first word counts (answer, time-out or shutdown)
            result = std::move(r);
        }
        wake.Notify();
    }
    std::optional<R> Take()
    {
        std::lock_guard lock(mutex);
        return std::move(result);
    }
};

struct OpenedModule {
    KeychainModule::StartFunction start = nullptr;
    QString error; // why there is none
};

OpenedModule OpenModule()
{
    try {
        return {reinterpret_cast<KeychainModule::StartFunction>(g_module.Symbol(KeychainModule::StartName)), {}};
    } catch (const SharedLibraryError& e) {
        return {nullptr, QString::fromStdString(e.what())};
    }
}

// The first opening loads the D-Bus and Secret Service libraries: it runs on
// the thread pool, not on the calling (UI) thread.
QCoro::Task<OpenedModule> OpenModuleInBackground()
{
    QFuture<OpenedModule> opening = QtConcurrent::run(QThreadPool::globalInstance(), &OpenModule);
    OpenedModule opened = co_await opening;
    co_return opened;
}

// Runs a job and awaits its answer. judge turns the store's answer into the
// result; failed gives the result of a job that did not answer, with the
// reason.
template <class R>
QCoro::Task<R> RunJob(Operation operation, QString key, QString value, std::function<R(const Answer&)> judge,
                      std::function<R(const QString&)> failed)
{
    OpenedModule module;
    if (g_module.IsLoaded()) {
        module = OpenModule();
    } else {
        OpenedModule opened = co_await OpenModuleInBackground();
        module = std::move(opened);
    }
    if (!module.start) co_return failed(module.error);
    KeychainModule::StartFunction start = module.start;
    Http::AsyncSignal signal;
    auto outcome = std::make_shared<Outcome<R>>();
    outcome->wake = signal.GetNotifier();
    const R unanswered = failed(kNoAnswer);
    // The job talks to the store asynchronously: its IPC runs on the D-Bus
    // library's own thread and its answer comes back as an event, so this
    // thread goes on serving its event loop meanwhile.
    QObject* job = start(operation, QString::fromLatin1(CredentialStore::Service), key, value,
                         [outcome, judge](const Answer& answer) { outcome->Deliver(judge(answer)); });
    Running().insert(job);
    // A job goes once its answer is out, or when Shutdown ends it; one ended
    // unanswered, or that does not answer in time, counts as an unavailable
    // store.
    QObject::connect(job, &QObject::destroyed, [job, outcome, unanswered] {
        Running().erase(job);
        outcome->Deliver(unanswered);
    });
    QTimer::singleShot(CredentialStore::Timeout, job, [outcome, unanswered] { outcome->Deliver(unanswered); });
    for (;;) {
        if (auto r = outcome->Take()) co_return std::move(*r);
        co_await signal;
    }
}

CredentialStore::ChangeResult Judged(const Answer& answer, bool notFoundIsOk)
{
    const bool ok = answer.error == KeychainModule::Error::None
        || (notFoundIsOk && answer.error == KeychainModule::Error::EntryNotFound);
    return {ok, ok ? QString() : answer.errorText};
}

} // namespace

QCoro::Task<CredentialStore::ReadResult> CredentialStore::Read(QString key)
{
    return RunJob<ReadResult>(
        Operation::Read, std::move(key), QString(),
        [](const Answer& answer) {
            ReadResult r;
            if (answer.error == KeychainModule::Error::None) {
                r.status = Status::Found;
                r.value = answer.value;
            } else if (answer.error == KeychainModule::Error::EntryNotFound) {
                r.status = Status::NotFound;
            } else {
                r.error = answer.errorText;
            }
            return r;
        },
        [](const QString& why) { return ReadResult{Status::Unavailable, QString(), why}; });
}

QCoro::Task<CredentialStore::ChangeResult> CredentialStore::Write(QString key, QString value)
{
    return RunJob<ChangeResult>(
        Operation::Write, std::move(key), std::move(value), [](const Answer& answer) { return Judged(answer, false); },
        [](const QString& why) { return ChangeResult{false, why}; });
}

QCoro::Task<CredentialStore::ChangeResult> CredentialStore::Remove(QString key)
{
    return RunJob<ChangeResult>(
        Operation::Remove, std::move(key), QString(), [](const Answer& answer) { return Judged(answer, true); },
        [](const QString& why) { return ChangeResult{false, why}; });
}

void CredentialStore::Shutdown()
{
    const std::set<QObject*> jobs = std::exchange(Running(), {});
    for (QObject* job : jobs) delete job;
}

} // namespace HDS::Client
