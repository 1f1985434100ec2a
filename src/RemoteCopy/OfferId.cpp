/*
 * Makes offer ids from a random UUID and a tick count in hex, and checks ids against that exact
 * form.
 */
#include "RemoteCopy/OfferId.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

namespace HDS::RemoteCopy {

QString OfferId::Make(int64_t utcTicks)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + u'/'
           + QString::number(static_cast<qulonglong>(utcTicks), 16);
}

bool OfferId::IsValid(const QString& id)
{
    // The first tick digit may not be 0, as Make writes no leading zeros. Unlike "$", \z also
    // refuses a trailing newline.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/[1-9a-f][0-9a-f]{0,15}\\z"));
    return form.match(id).hasMatch();
}

int64_t OfferId::UtcNowTicks() { return TicksFromMSecs(QDateTime::currentMSecsSinceEpoch()); }

} // namespace HDS::RemoteCopy
