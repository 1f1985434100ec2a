#pragma once
// The relay file copy: our offers (made from copied files, kept until the
// other end fetches them, cancels them or they grow old) and the reading of
// the other end's offers. Used on the UI thread; the one HTTP client of all
// transfers is made there on first use.

#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpClient.h"
#include "RemoteCopy/FileSource.h"
#include "RemoteCopy/Session.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HDS::RemoteCopy {

class Manager {
public:
    static constexpr std::chrono::minutes OfferLifetime{15};
    static constexpr std::chrono::minutes RequestTimeout{30};
    // The most an offer from the other end may hold: entries, and bytes in
    // all. Far above what an offer of ours may hold (50 files, 1 GiB), so a
    // peer with looser limits still gets through, while a manifest that would
    // keep us busy or reserve a whole disk is refused.
    static constexpr int32_t MaxReceiveFiles = 10'000;
    static constexpr int64_t MaxReceiveBytes = int64_t{64} * 1024 * 1024 * 1024;

    // Makes an offer of the files and folders (walked through) at `paths`.
    // A count or byte limit below 1 means none; an empty host means the
    // configured relay. False, with nothing stored, when the limits are
    // exceeded, nothing is left to offer or a path cannot be read.
    static bool OfferFiles(const QStringList& paths, int32_t maxCount, int64_t maxBytes, const QString& host,
                           QString& offerId);
    static std::optional<std::string> GetOfferManifest(const QString& offerId);
    static void CancelOffer(const QString& offerId);
    // Uploads every entry of the offer, once; the offer is gone afterwards.
    // An unknown or expired offer, a failed entry or a cancellation give false,
    // and so does a request for an offer whose upload is already running.
    static QCoro::Task<bool> UploadSession(QString offerId);
    static void PurgeExpiredOffers();

    // Validates the other end's manifest and gives its entries, with openers
    // bound to `token`; nothing for a manifest that fails a check.
    static std::optional<std::vector<FileSource>> DownloadSession(std::string_view manifest,
                                                                  Client::Http::CancelToken token, QString& offerId);
    static std::optional<Session> ParseManifest(std::string_view manifest);
    // The offer id of a manifest that reads as one and names a well-formed id,
    // whatever else is wrong with it: what a refusal is sent back with.
    static std::optional<QString> OfferIdOf(std::string_view manifest);

    static std::shared_ptr<Client::Http::HttpClient> SharedClient();
    static size_t OfferCount();

    // Tests: the UTC clock in ticks, a shorter request limit, a clean slate.
    static void SetClockForTesting(std::function<int64_t()> utcTicks);
    static void SetRequestTimeoutForTesting(std::chrono::milliseconds timeout);
    static void ResetForTesting();

private:
    static int64_t Now();
};

} // namespace HDS::RemoteCopy
