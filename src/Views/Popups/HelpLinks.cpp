/*
 * Maps a tag from QML to one of two links fixed at build time and opens it in the system's
 * handler. openLink goes through GetUrl, so an unknown tag ends there, and a known one must still
 * pass the address check.
 */
#include "Views/Popups/HelpLinks.h"

#include "Core/Log.h"

#include <QDesktopServices>
#include <QUrl>

namespace HDS::Client::Views::Popups {

QString HelpLinks::Chat() { return QStringLiteral(HDS_HELP_CHAT_URL); }
QString HelpLinks::Social() { return QStringLiteral(HDS_HELP_SOCIAL_URL); }

QString HelpLinks::GetUrl(const QVariant& tag)
{
    // No conversion is attempted: a tag holding a number or no value gets the null text.
    if (tag.metaType().id() != QMetaType::QString) return QString();
    const QString t = tag.toString();
    if (t == QStringLiteral("facebook")) return Social();
    if (t == QStringLiteral("discord")) return Chat();
    return QString();
}

void HelpLinks::openLink(const QVariant& tag)
{
    const QString link = GetUrl(tag);
    if (link.isNull()) return;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https")) {
        Log::Warn("The support link is not a secure web address");
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace HDS::Client::Views::Popups
