#pragma once
// Offer ids: "{guid}/{utc ticks in lower-case hex}", the GUID in its
// 36-character hyphenated lower-case form. They name a relay path, so an id
// from the other end is taken only in exactly this form.

#include <QString>

#include <cstdint>

namespace HDS::RemoteCopy {

class OfferId {
public:
    // 100-ns ticks from 0001-01-01 to the Unix epoch.
    static constexpr int64_t UnixEpochTicks = 621355968000000000LL;
    // The largest tick value a date may take (9999-12-31 23:59:59.9999999).
    static constexpr int64_t MaxTicks = 3155378975999999999LL;

    static QString Make(int64_t utcTicks);
    static bool IsValid(const QString& id);

    static int64_t UtcNowTicks();
    static int64_t TicksFromMSecs(int64_t msecsSinceEpoch) { return UnixEpochTicks + msecsSinceEpoch * 10'000; }
};

} // namespace HDS::RemoteCopy
