// The credential store's library (see Core/KeychainModule.h): the store's
// jobs over qtkeychain.

#include "Core/KeychainModule.h"

#include <qt6keychain/keychain.h>

using namespace HDS::Client::KeychainModule;

extern "C" Q_DECL_EXPORT QObject* hds_keychain_start(Operation operation, const QString& service, const QString& key,
                                                     const QString& value, std::function<void(const Answer&)> done)
{
    QKeychain::Job* job = nullptr;
    switch (operation) {
    case Operation::Read: job = new QKeychain::ReadPasswordJob(service); break;
    case Operation::Write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(value);
        job = write;
        break;
    }
    case Operation::Remove: job = new QKeychain::DeletePasswordJob(service); break;
    }
    job->setKey(key);
    job->setAutoDelete(false);
    // Never fall back to a plain-text file: a password is kept protected or
    // not at all.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, operation, done = std::move(done)] {
        Answer a;
        switch (job->error()) {
        case QKeychain::NoError:
            a.error = Error::None;
            if (operation == Operation::Read) a.value = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
            break;
        case QKeychain::EntryNotFound: a.error = Error::EntryNotFound; break;
        default: a.error = Error::Other; break;
        }
        if (a.error != Error::None) a.errorText = job->errorString();
        done(a);
        job->deleteLater();
    });
    job->start();
    return job;
}

// The exported function has the type the program looks up.
static_assert(std::is_same_v<decltype(&hds_keychain_start), StartFunction>);
