// config.ini as raw bytes: the parse, then every getter over what it gave.

#include "Core/AppConfig.h"
#include "FuzzCheck.h"

using HDS::Client::AppConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QHash<QString, QString> table = AppConfig::Parse(HDS::Fuzz::Bytes(data, size));
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // One line gives one pair: nothing of a line end or of the separator
        // reaches a key, nothing of a line end a value.
        FUZZ_CHECK(!it.key().contains(u'\n') && !it.key().contains(u'\r') && !it.key().contains(u'='));
        FUZZ_CHECK(!it.value().contains(u'\n') && !it.value().contains(u'\r'));
        if (const auto n = AppConfig::ParseInt32(it.value())) {
            // A number read back from its own text is the same number.
            FUZZ_CHECK(AppConfig::ParseInt32(QString::number(*n)) == n);
        }
    }
    AppConfig::SetDataForTesting(table);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        (void)AppConfig::GetBool(it.key(), false);
        (void)AppConfig::GetInt(it.key(), 0);
        FUZZ_CHECK(AppConfig::GetString(it.key(), QString()) == it.value());
        for (const QString& piece : AppConfig::GetStringArray(it.key(), {}))
            FUZZ_CHECK(!piece.contains(u','));
    }
    (void)AppConfig::DohResolvers();
    (void)AppConfig::DnsCacheTtl();
    (void)AppConfig::TestMode();
    return 0;
}
