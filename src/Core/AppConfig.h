#pragma once
// Read-only settings from config.ini in the data root: written by hand by a
// user or an administrator, read once, never written by the program.

#include <QHash>
#include <QString>
#include <QStringList>

#include <tuple>

namespace HDS::Client {

class AppConfig {
public:
    static constexpr const char* FILENAME = "config.ini";

    static QString GetString(const QString& key, const QString& defaultValue);
    static bool GetBool(const QString& key, bool defaultValue);
    static int GetInt(const QString& key, int defaultValue);
    static QStringList GetStringArray(const QString& key, const QStringList& defaultValue);

    static QString Server();
    static QString Signal();
    // The relay server's credentials for a session connect; empty when unset.
    static QString RelayUser();
    static QString RelayPassword();
    static QString PingHost();
    static QStringList UpdateHosts();
    static QString UpdatePackage();
    static QStringList DohResolvers();
    static bool DnsAllowOsFallback();
    static int DnsCacheTtl();
    static bool NoUpdate();
    static bool SkipOSCheck();
    // (test_signal, test_session, test_peer); an absent key gives an empty text.
    static std::tuple<QString, QString, QString> TestMode();
    // The three test keys count only in debug builds and only all together;
    // a release build logs once that it ignores them.
    static bool TestModeEnabled();

    // The parsing rules of config.ini, on its raw bytes.
    static QHash<QString, QString> Parse(const QByteArray& bytes);
    // Reads a file into a table; a missing file gives an empty table, an
    // unreadable one too, with a warning in the log.
    static QHash<QString, QString> ReadFile(const QString& path);

    // Replaces the table, for tests only.
    static void SetDataForTesting(const QHash<QString, QString>& data);

    // Deployment values used when config.ini does not name others.
    static const QString DefaultServer;
    static const QString DefaultSignal;
    static const QString DefaultPingHost;
    static const QStringList DefaultUpdateHosts;
    static const QString DefaultUpdatePackage;
    static const QStringList DefaultDohResolvers;
    static constexpr int DefaultDnsCacheTtl = 600;

    // Parses a decimal 32-bit signed integer: blanks around it and one leading
    // sign allowed; anything else gives nothing.
    static std::optional<int> ParseInt32(const QString& text);

private:
    static const QHash<QString, QString>& Data();
};

} // namespace HDS::Client
