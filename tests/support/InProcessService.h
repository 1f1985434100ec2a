#pragma once
// The local service run inside the test's own process for a whole suite, as
// a person trying the program by hand runs it (scripts/run): its state in a
// temporary folder of its own, its log quiet, and the program's config.ini
// data pointing at it.

#include "LocalService.h"
#include "ServiceLog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace HDS::Test {

class InProcessService {
public:
    // Starts the service on `options`; their state folder is replaced by one
    // this object owns and removes. Throws when no such folder can be made.
    explicit InProcessService(HDS::LocalService::ServiceOptions options)
    {
        // Without a folder of its own it would keep its state in the working one.
        if (!stateDir_.isValid()) throw std::runtime_error("no temporary folder for the local service's state");
        HDS::LocalService::ServiceLog::SetQuiet(true);
        options.stateDir = stateDir_.path().toStdString();
        service_ = std::make_unique<HDS::LocalService::LocalService>(options);
        service_->Start();
    }

    ~InProcessService()
    {
        // The service stops before its folder goes.
        service_.reset();
        if (trusted_) {
            Restore("SSL_CERT_FILE", savedCertFile_);
            Restore("SSL_CERT_DIR", savedCertDir_);
        }
    }

    InProcessService(const InProcessService&) = delete;
    InProcessService& operator=(const InProcessService&) = delete;

    HDS::LocalService::LocalService& Service() const { return *service_; }

    // The program trusts the service's own CA and no other, as scripts/run
    // arranges it; what was trusted before comes back when this object goes.
    void TrustItsCa()
    {
        if (!trusted_) {
            savedCertFile_ = Saved("SSL_CERT_FILE");
            savedCertDir_ = Saved("SSL_CERT_DIR");
            trusted_ = true;
        }
        ::setenv("SSL_CERT_FILE", service_->CaFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
    }

    // The program's config.ini data as scripts/run writes it for this service,
    // without DoH resolvers: its names resolve on this machine.
    QHash<QString, QString> ClientConfig() const
    {
        QHash<QString, QString> config;
        for (const QString& line : QString::fromStdString(service_->ClientConfig()).split(QLatin1Char('\n'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!line.startsWith(QLatin1Char('#')) && eq > 0) config.insert(line.left(eq), line.mid(eq + 1));
        }
        config.insert(QStringLiteral("doh_resolvers"), QString());
        return config;
    }

private:
    static std::optional<std::string> Saved(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

    QTemporaryDir stateDir_;
    std::unique_ptr<HDS::LocalService::LocalService> service_;
    bool trusted_ = false;
    std::optional<std::string> savedCertFile_;
    std::optional<std::string> savedCertDir_;
};

} // namespace HDS::Test
