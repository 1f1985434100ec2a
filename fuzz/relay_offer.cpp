// The relay copy's input from the other end: the file-offer manifest, an
// offer id and a received entry path. The first byte picks which. Paths are
// only checked and joined in memory: nothing touches the disk.

#include "FuzzCheck.h"
#include "RemoteCopy/Manager.h"
#include "RemoteCopy/OfferId.h"
#include "RemoteCopy/ReceivedPath.h"
#include "RemoteCopy/RelaySettings.h"

#include <QDir>

using namespace HDS::RemoteCopy;

namespace {

const QString kRelay = QStringLiteral("https://relay.example");
const QString kRoot = QStringLiteral("/received/offer-1");

// An accepted path stays below the folder it is received into.
void CheckPath(const QString& path)
{
    const auto segments = ReceivedPath::Split(path);
    if (!segments) return;
    FUZZ_CHECK(!segments->isEmpty());
    for (const QString& s : *segments) {
        FUZZ_CHECK(!s.isEmpty() && s != QLatin1String(".") && s != QLatin1String(".."));
        FUZZ_CHECK(!s.contains(u'/') && !s.contains(u'\\') && !s.contains(QChar(0)));
    }
    const QString joined = QDir::cleanPath(kRoot + u'/' + segments->join(u'/'));
    FUZZ_CHECK(joined.startsWith(kRoot + u'/'));
}

void CheckManifest(std::string_view text)
{
    const auto session = Manager::ParseManifest(text);
    if (!session) return;
    FUZZ_CHECK(session->HasFileList && session->FileCount == static_cast<int64_t>(session->FileList.size()));
    FUZZ_CHECK(OfferId::IsValid(session->Id));
    FUZZ_CHECK(RelaySettings::IsConfiguredRelay(session->Host));
    int64_t sum = 0;
    for (const auto& f : session->FileList) {
        FUZZ_CHECK(f.Size >= 0 && f.Date >= 0);
        FUZZ_CHECK(ReceivedPath::Split(f.Path).has_value());
        CheckPath(f.Path);
        sum += f.Size;
    }
    FUZZ_CHECK(sum == session->TotalSize);
    // What we would send about it reads back the same.
    FUZZ_CHECK(Manager::ParseManifest(session->ToJson()) == session);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = [] {
        RelaySettings::SetBaseUrlOverride(kRelay);
        return true;
    }();
    (void)configured;
    if (size == 0) return 0;
    const std::string_view text = HDS::Fuzz::Text(data + 1, size - 1);
    const QString asText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    switch (data[0] % 3) {
    case 0: CheckManifest(text); break;
    case 1:
        if (OfferId::IsValid(asText)) {
            // An id names a relay path: one slash after the GUID, nothing else.
            FUZZ_CHECK(asText.size() >= 38 && asText.size() <= 53 && asText.indexOf(u'/') == 36);
            for (const QChar c : asText)
                FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-' || c == u'/');
        }
        break;
    case 2: CheckPath(asText); break;
    }
    return 0;
}
