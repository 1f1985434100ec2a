#pragma once
// The piping relay this program uses, and the check that an offer from the
// other end names that same relay. The base comes from config.ini
// ("relay_host"), else the built-in default.

#include <QString>
#include <QUrl>

namespace HDS::RemoteCopy {

class RelaySettings {
public:
    static const QString DefaultRelay;

    // The configured base URL without a trailing slash.
    static QString BaseUrl();
    // Replaces the configured base (tests, the local service); empty restores it.
    static void SetBaseUrlOverride(const QString& url);

    // True when `host` is the configured base: same scheme, host and port
    // and no path, query, fragment or user part; https unless it is loopback.
    static bool IsConfiguredRelay(const QString& host);
    static bool IsLoopback(const QString& host);
};

} // namespace HDS::RemoteCopy
