/*
 * Turns asynchronous QKeychain jobs into blocking calls: each operation sets up a job, runs it on
 * a nested event loop until it finishes or the time-out passes, and maps the outcome to a result.
 * The nested loop handles the thread's other events too, so callers can be re-entered while they
 * wait.
 */
#include "CredentialStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace HDS::Client {

namespace {

// Runs a job to its end (or to the time-out) on a local event loop. Returns
// false on the time-out.
bool runJob(QKeychain::Job* job)
{
    // Callers read the error and the text after the job has finished, so it must not delete
    // itself; they release it with deleteLater.
    job->setAutoDelete(false);
    // Never fall back to a plain-text file: a password is kept protected or
    // not at all.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // The loop is the context object, so the connection ends with it and a late signal cannot
    // reach these locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(CredentialStore::Timeout, &loop, &QEventLoop::quit);
    job->start();
    // If the job finished inside start(), the quit came before the loop ran and had no effect;
    // entering it now would wait out the full time-out.
    if (!finished) loop.exec();
    return finished;
}

} // namespace

CredentialStore::ReadResult CredentialStore::Read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(Service));
    job->setKey(key);
    ReadResult r;
    if (!runJob(job)) {
        // The status keeps its initial Unavailable here and in the last branch, so only the error
        // text tells the two apart.
        r.error = QStringLiteral("the credential store did not answer");
    } else if (job->error() == QKeychain::NoError) {
        r.status = Status::Found;
        r.value = job->textData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        r.status = Status::NotFound;
    } else {
        r.error = job->errorString();
    }
    job->deleteLater();
    return r;
}

bool CredentialStore::Write(const QString& key, const QString& value, QString* error)
{
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(Service));
    job->setKey(key);
    job->setTextData(value);
    bool ok = runJob(job) && job->error() == QKeychain::NoError;
    // A failed write whose job carries no error can only be one that timed out.
    if (!ok && error) *error = job->error() == QKeychain::NoError ? QStringLiteral("the credential store did not answer")
                                                                 : job->errorString();
    job->deleteLater();
    return ok;
}

bool CredentialStore::Remove(const QString& key, QString* error)
{
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(Service));
    job->setKey(key);
    const bool finished = runJob(job);
    bool ok = finished && (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    if (!ok && error) *error = finished ? job->errorString() : QStringLiteral("the credential store did not answer");
    job->deleteLater();
    return ok;
}

} // namespace HDS::Client
