/*
 * Formats the parameters as one line of text with the three identifiers masked.
 */
#include "ConnectParams.h"

namespace HDS::Client::ParsecTypes {

QString ConnectParams::ToString() const
{
    // An empty identifier stays empty, so the text still shows whether one was set.
    auto hidden = [](const QString& s) { return s.isEmpty() ? s : QStringLiteral("***"); };
    // The first arg call fills %1 to %5 together; the later ones fill %6, %7 and %8 in turn.
    return QStringLiteral("ConnectParams { HostWithScheme = %1, SessionId = %2, PeerId = %3, AttemptId = %4, Build = %5, "
                          "SdkVersion = %6, ConnectTimeoutMs = %7, ResolveIPv4 = %8 }")
        .arg(HostWithScheme, hidden(SessionId), hidden(PeerId), hidden(AttemptId), Build)
        .arg(SdkVersion)
        .arg(ConnectTimeoutMs)
        .arg(ResolveIPv4 ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace HDS::Client::ParsecTypes
