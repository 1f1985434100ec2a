#include "Core/CredentialStore.h"

#include "Core/AsyncSignal.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace HDS::Client {

namespace {

const QString kNoAnswer = QStringLiteral("the credential store did not answer");

// The jobs still out, to end them at Shutdown. Caller's thread only.
std::set<QKeychain::Job*>& Running()
{
    static std::set<QKeychain::Job*> jobs;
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

// Runs a job and awaits its answer. judge turns the finished job into the
// result; unanswered gives the result of a job that did not finish.
template <class R>
QCoro::Task<R> RunJob(std::function<QKeychain::Job*(QObject* parent)> make, std::function<R(QKeychain::Job&)> judge,
                      R unanswered)
{
    Http::AsyncSignal signal;
    auto outcome = std::make_shared<Outcome<R>>();
    outcome->wake = signal.GetNotifier();
    QKeychain::Job* job = make(nullptr);
    job->setAutoDelete(false);
    // Never fall back to a plain-text file: a password is kept protected or
    // not at all.
    job->setInsecureFallback(false);
    Running().insert(job);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, outcome, judge] {
        outcome->Deliver(judge(*job));
        Running().erase(job);
        job->deleteLater();
    });
    // A job ended by Shutdown, or one that does not answer in time, counts
    // as an unavailable store.
    QObject::connect(job, &QObject::destroyed, [job, outcome, unanswered] {
        Running().erase(job);
        outcome->Deliver(unanswered);
    });
    QTimer::singleShot(CredentialStore::Timeout, job, [outcome, unanswered] { outcome->Deliver(unanswered); });
    // The job talks to the store asynchronously: its IPC runs on the D-Bus
    // library's own thread and its answer comes back as an event, so this
    // thread goes on serving its event loop meanwhile.
    job->start();
    for (;;) {
        if (auto r = outcome->Take()) co_return std::move(*r);
        co_await signal;
    }
}

CredentialStore::ChangeResult Judged(QKeychain::Job& job, bool notFoundIsOk)
{
    const bool ok = job.error() == QKeychain::NoError || (notFoundIsOk && job.error() == QKeychain::EntryNotFound);
    return {ok, ok ? QString() : job.errorString()};
}

} // namespace

QCoro::Task<CredentialStore::ReadResult> CredentialStore::Read(QString key)
{
    return RunJob<ReadResult>(
        [key](QObject* parent) {
            auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(Service), parent);
            job->setKey(key);
            return job;
        },
        [](QKeychain::Job& job) {
            ReadResult r;
            if (job.error() == QKeychain::NoError) {
                r.status = Status::Found;
                r.value = static_cast<QKeychain::ReadPasswordJob&>(job).textData();
            } else if (job.error() == QKeychain::EntryNotFound) {
                r.status = Status::NotFound;
            } else {
                r.error = job.errorString();
            }
            return r;
        },
        ReadResult{Status::Unavailable, QString(), kNoAnswer});
}

QCoro::Task<CredentialStore::ChangeResult> CredentialStore::Write(QString key, QString value)
{
    return RunJob<ChangeResult>(
        [key, value](QObject* parent) {
            auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(Service), parent);
            job->setKey(key);
            job->setTextData(value);
            return job;
        },
        [](QKeychain::Job& job) { return Judged(job, false); }, ChangeResult{false, kNoAnswer});
}

QCoro::Task<CredentialStore::ChangeResult> CredentialStore::Remove(QString key)
{
    return RunJob<ChangeResult>(
        [key](QObject* parent) {
            auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(Service), parent);
            job->setKey(key);
            return job;
        },
        [](QKeychain::Job& job) { return Judged(job, true); }, ChangeResult{false, kNoAnswer});
}

void CredentialStore::Shutdown()
{
    const std::set<QKeychain::Job*> jobs = std::exchange(Running(), {});
    for (QKeychain::Job* job : jobs) delete job;
}

} // namespace HDS::Client
