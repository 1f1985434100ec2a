/*
 * Answers setting lookups from one in-memory table keyed by lower-case names, falling back to a
 * default when the key is absent. The first lookup goes through Data, which reads and parses the
 * file once; later lookups share that table, so an edit to the file shows only after a restart.
 * The typed getters each convert the stored text on every call, and the named accessors bind a key
 * to its default.
 */
#include "Core/AppConfig.h"

#include "Core/Log.h"
#include "Core/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>
#include <mutex>

namespace HDS::Client {

const QString AppConfig::DefaultServer = QStringLiteral("https://api.halvoradesk.vn");
const QString AppConfig::DefaultSignal = QStringLiteral("signal.halvoradesk.vn");
const QString AppConfig::DefaultPingHost = QStringLiteral("ping.halvoradesk.vn");
const QStringList AppConfig::DefaultUpdateHosts = {QStringLiteral("https://update.halvoradesk.vn"),
                                                   QStringLiteral("https://update2.halvoradesk.vn")};
const QString AppConfig::DefaultUpdatePackage = QStringLiteral("halvoradesk-client");
const QStringList AppConfig::DefaultDohResolvers = {
    QStringLiteral("https://1.1.1.1/dns-query"), QStringLiteral("https://1.0.0.1/dns-query"),
    QStringLiteral("https://8.8.8.8/resolve"), QStringLiteral("https://8.8.4.4/resolve")};

namespace {

// Concurrent first callers wait here until the table is filled, so reading it afterwards needs no
// lock.
std::once_flag g_loadOnce;
QHash<QString, QString> g_data;
bool g_overridden = false;

// Strips the whole run of the opening quote character from both ends, so ""a"" gives a. A value
// that does not begin with a quote keeps a trailing one, and a value of quotes alone becomes
// empty.
QString stripQuotes(QString v)
{
    if (v.startsWith(u'"')) {
        qsizetype b = 0, e = v.size();
        while (b < e && v[b] == u'"') ++b;
        while (e > b && v[e - 1] == u'"') --e;
        return v.mid(b, e - b);
    }
    if (v.startsWith(u'\'')) {
        qsizetype b = 0, e = v.size();
        while (b < e && v[b] == u'\'') ++b;
        while (e > b && v[e - 1] == u'\'') --e;
        return v.mid(b, e - b);
    }
    return v;
}

} // namespace

// Lines without "=", such as a [section] header, are skipped, so all sections share one table and
// a repeated key keeps its last value. Only the first "=" splits: "k=a=b" stores "a=b". A ";" or
// "#" after a value is part of that value.
QHash<QString, QString> AppConfig::Parse(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8); // drops a leading byte-order mark
    const QString text = decoder.decode(bytes);
    QHash<QString, QString> out;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos <= n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\n' && text[end] != u'\r') ++end;
        QString line = text.mid(pos, end - pos);
        // Moves pos on before any of the continue statements below, or a skipped line would repeat
        // forever. At the end of the text pos becomes n + 1, which ends the loop.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') pos = end + 2;
        else pos = end + 1;

        qsizetype lead = 0;
        while (lead < line.size() && line[lead].isSpace()) ++lead;
        line = line.mid(lead);
        if (line.startsWith(u';') || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        // Trimming comes before the quotes go, so blanks inside quotes survive.
        const QString value = stripQuotes(line.mid(eq + 1).trimmed());
        out.insert(key, value);
    }
    return out;
}

QHash<QString, QString> AppConfig::ReadFile(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Log::Warn("Cannot read {0}: {1}; using the built-in settings", path, f.errorString());
        return {};
    }
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even when it fails midway; the partial bytes are discarded so
    // that a cut-off file does not apply half its settings.
    if (f.error() != QFileDevice::NoError) {
        Log::Warn("Cannot read {0}: {1}; using the built-in settings", path, f.errorString());
        return {};
    }
    return Parse(bytes);
}

const QHash<QString, QString>& AppConfig::Data()
{
    std::call_once(g_loadOnce, [] {
        if (g_overridden) return;
        g_data = ReadFile(QString::fromStdString(AppPaths::DataDir()) + u'/' + QLatin1String(FILENAME));
    });
    return g_data;
}

void AppConfig::SetDataForTesting(const QHash<QString, QString>& data)
{
    g_overridden = true;
    // Uses up the flag, so a later Data call cannot load the file over the test table. The
    // assignment below takes no lock: call this while no other thread reads settings.
    std::call_once(g_loadOnce, [] {});
    g_data = data;
}

QString AppConfig::GetString(const QString& key, const QString& defaultValue)
{
    const auto& d = Data();
    auto it = d.constFind(key.toLower());
    return it == d.constEnd() ? defaultValue : *it;
}

// The default covers only an absent key. Text other than "1" or "true", such as "yes", reads as
// false even when the default is true.
bool AppConfig::GetBool(const QString& key, bool defaultValue)
{
    const auto& d = Data();
    auto it = d.constFind(key.toLower());
    if (it == d.constEnd()) return defaultValue;
    const QString v = it->toLower();
    return v == u"1" || v == u"true";
}

std::optional<int> AppConfig::ParseInt32(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    if (i >= t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps v far from overflow however long the text is. 2147483648
        // passes here because its negative is the smallest int; without a minus sign the range
        // check below refuses it.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(v);
}

// An absent key gives the default, but a present value that does not parse gives 0: "10m" for
// dns_cache_ttl yields 0, not 600.
int AppConfig::GetInt(const QString& key, int defaultValue)
{
    const auto& d = Data();
    auto it = d.constFind(key.toLower());
    if (it == d.constEnd()) return defaultValue;
    return ParseInt32(*it).value_or(0);
}

// A key with an empty value gives an empty list, not the default. Empty pieces are dropped before
// trimming: "a,,b" gives two entries, while "a, ,b" gives three, the middle one empty.
QStringList AppConfig::GetStringArray(const QString& key, const QStringList& defaultValue)
{
    const auto& d = Data();
    auto it = d.constFind(key.toLower());
    if (it == d.constEnd()) return defaultValue;
    QStringList out;
    for (const QString& piece : it->split(u',', Qt::SkipEmptyParts)) out << piece.trimmed();
    return out;
}

QString AppConfig::Server() { return GetString(QStringLiteral("server"), DefaultServer); }
QString AppConfig::Signal() { return GetString(QStringLiteral("signal"), DefaultSignal); }
QString AppConfig::RelayUser() { return GetString(QStringLiteral("relay_user"), QString()); }
QString AppConfig::RelayPassword() { return GetString(QStringLiteral("relay_password"), QString()); }
QString AppConfig::PingHost() { return GetString(QStringLiteral("ping_host"), DefaultPingHost); }
QStringList AppConfig::UpdateHosts() { return GetStringArray(QStringLiteral("update_hosts"), DefaultUpdateHosts); }
QString AppConfig::UpdatePackage() { return GetString(QStringLiteral("update_package"), DefaultUpdatePackage); }
QStringList AppConfig::DohResolvers() { return GetStringArray(QStringLiteral("doh_resolvers"), DefaultDohResolvers); }
bool AppConfig::DnsAllowOsFallback() { return GetBool(QStringLiteral("dns_allow_os_fallback"), false); }
int AppConfig::DnsCacheTtl() { return GetInt(QStringLiteral("dns_cache_ttl"), DefaultDnsCacheTtl); }
bool AppConfig::NoUpdate() { return GetBool(QStringLiteral("no_update"), false); }
bool AppConfig::SkipOSCheck() { return GetBool(QStringLiteral("skip_os_check"), false); }

std::tuple<QString, QString, QString> AppConfig::TestMode()
{
    return {GetString(QStringLiteral("test_signal"), QString()), GetString(QStringLiteral("test_session"), QString()),
            GetString(QStringLiteral("test_peer"), QString())};
}

bool AppConfig::TestModeEnabled()
{
    const auto [signal, session, peer] = TestMode();
    const bool complete = !signal.isEmpty() && !session.isEmpty() && !peer.isEmpty();
#ifdef HDS_DEBUG_BUILD
    return complete;
#else
    static std::once_flag logged;
    if (complete) std::call_once(logged, [] { Log::Warn("The test settings of config.ini are ignored in this build"); });
    return false;
#endif
}

} // namespace HDS::Client
