/*
 * Supplies the relay's base URL and decides whether an offered host is that relay. BaseUrl prefers
 * the override to the configuration, and IsConfiguredRelay compares against its result, so an
 * override changes which offers are accepted too.
 */
#include "RemoteCopy/RelaySettings.h"

#include "Core/AppConfig.h"
#include "Net/IpAddress.h"

#include <QMutex>

namespace HDS::RemoteCopy {

const QString RelaySettings::DefaultRelay = QStringLiteral("https://relay.halvoradesk.vn");

namespace {
QMutex g_mutex;
QString g_override;

int PortOf(const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

// A base written with trailing slashes names the same place as without them.
QString BasePath(QString path)
{
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}
} // namespace

QString RelaySettings::BaseUrl()
{
    QString base;
    {
        QMutexLocker lock(&g_mutex);
        base = g_override;
    }
    if (base.isEmpty()) base = Client::AppConfig::GetString(QStringLiteral("relay_host"), DefaultRelay);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

void RelaySettings::SetBaseUrlOverride(const QString& url)
{
    QMutexLocker lock(&g_mutex);
    g_override = url;
}

// Host names other than "localhost" are not resolved; the rest must parse as a loopback IP
// address.
bool RelaySettings::IsLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const std::optional<Client::IpAddress> a = Client::IpAddress::Parse(host);
    return a && a->IsLoopback();
}

bool RelaySettings::IsConfiguredRelay(const QString& host)
{
    // Compared part by part rather than as text, so letter case in the host, a default port or a
    // trailing slash makes no difference.
    const QUrl offered(host, QUrl::StrictMode);
    const QUrl mine(BaseUrl(), QUrl::StrictMode);
    if (!offered.isValid() || !mine.isValid() || offered.host().isEmpty()) return false;
    const QString scheme = offered.scheme();
    // Plain http passes only for a loopback host.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && IsLoopback(offered.host())))
        return false;
    if (!offered.userInfo().isEmpty() || offered.hasQuery() || offered.hasFragment()) return false;
    if (BasePath(offered.path()) != BasePath(mine.path())) return false;
    return scheme == mine.scheme() && offered.host().compare(mine.host(), Qt::CaseInsensitive) == 0
           && PortOf(offered) == PortOf(mine);
}

} // namespace HDS::RemoteCopy
