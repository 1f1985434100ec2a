/*
 * Translates between the stored video settings and the list positions the settings controls work
 * with. Getters look the stored value up in the offered list and fall back when it is not there,
 * without writing the fallback back. Setters write the setting, raise the properties that depend
 * on it and finish with MoveClient or MoveHost. GetClientConfig and GetHostConfig use the same
 * lookups, so a stream gets what the controls show. m_resolutions, which SetResolutionLimit
 * replaces, is the shared base of the size and frame rate choices.
 */
#include "ViewModels/VideoViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreRemote.h"
#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

#include <algorithm>

namespace HDS::Client::ViewModels {

using Models::Decoder;
using Models::Resolution;

namespace {
// No value means no override, while an empty vector is an override that lists no decoder. Being
// local to the function, the static is ready whenever the first call comes.
std::optional<std::vector<Decoder>>& TestDecoders()
{
    static std::optional<std::vector<Decoder>> decoders;
    return decoders;
}
} // namespace

VideoViewModel::VideoViewModel() : m_resolutions(Resolution::Presets()) {}

VideoViewModel* VideoViewModel::Instance()
{
    // The language runs this initializer once even when threads race for it. The move happens on
    // the creating thread, as moveToThread requires, and the object is never deleted.
    static VideoViewModel* const instance = MoveToUiThread(new VideoViewModel());
    return instance;
}

VideoViewModel* VideoViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    // Without this the QML engine could take ownership of the object and delete it, leaving
    // Instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

void VideoViewModel::SetDecodersForTesting(std::optional<std::vector<Decoder>> decoders)
{
    TestDecoders() = std::move(decoders);
}

const std::vector<Decoder>& VideoViewModel::Decoders() const
{
    if (const auto& test = TestDecoders()) return *test;
    return CoreRemote::GetDecoders();
}

QStringList VideoViewModel::DecoderSource() const
{
    QStringList names;
    for (const auto& d : Decoders()) names.append(d.name);
    return names;
}

int VideoViewModel::DecoderIndex() const
{
    const auto& decoders = Decoders();
    if (decoders.empty()) return -1;
    const int32_t stored = Config::Video().DecoderIndex;
    // The sign is tested before the cast, which would turn -1 into a huge position.
    if (stored >= 0 && std::size_t(stored) < decoders.size()) return stored;
    // With three decoders and a stored 5, this picks the preferred one, say position 1, or
    // position 0 when none is marked.
    const auto preferred = std::find_if(decoders.begin(), decoders.end(), [](const Decoder& d) { return d.preferred; });
    return preferred == decoders.end() ? 0 : int(preferred - decoders.begin());
}

void VideoViewModel::SetDecoderIndex(int value)
{
    if (value < 0 || std::size_t(value) >= Decoders().size()) return;
    Config::Video().DecoderIndex = value;
    Raise("DecoderIndex");
    // What is usable depends on the chosen decoder, so both flags are raised along with it.
    // Setting the same position again raises everything too, as nothing compares old and new.
    Raise("CanUseH265");
    Raise("CanUseColor444");
    MoveClient();
}

bool VideoViewModel::CanUseH265() const
{
    const int i = DecoderIndex();
    // The position is -1 for an empty list, so the test must come before the indexing.
    return i >= 0 && Decoders()[std::size_t(i)].h265;
}

bool VideoViewModel::CanUseColor444() const
{
    const int i = DecoderIndex();
    return i >= 0 && Decoders()[std::size_t(i)].color444;
}

bool VideoViewModel::PreferH265() const { return Config::Video().PreferH265; }

void VideoViewModel::SetPreferH265(bool value)
{
    // Stored even when the current decoder lacks H.265. GetClientConfig masks it, so the wish
    // takes effect again once a capable decoder is chosen.
    Config::Video().PreferH265 = value;
    Raise("PreferH265");
    MoveClient();
}

bool VideoViewModel::UseColor444() const { return Config::Video().Color444; }

void VideoViewModel::SetUseColor444(bool value)
{
    Config::Video().Color444 = value;
    Raise("UseColor444");
    MoveClient();
}

bool VideoViewModel::HardwareFrame() const { return Config::Video().HardwareFrame; }

void VideoViewModel::SetHardwareFrame(bool value)
{
    // Unlike H.265 and 4:4:4, this is handed to the client configuration without a check against
    // the decoder.
    Config::Video().HardwareFrame = value;
    Raise("HardwareFrame");
    MoveClient();
}

QVariantList VideoViewModel::ResolutionList() const
{
    QVariantList rows;
    rows.reserve(qsizetype(m_resolutions.size()));
    for (const auto& r : m_resolutions) rows.append(QVariant::fromValue(r));
    return rows;
}

int VideoViewModel::ResolutionIndex() const
{
    const auto& video = Config::Video();
    auto find = [this](int32_t w, int32_t h) {
        // Width and height must both match, since sizes can share one of them.
        const auto it = std::find_if(m_resolutions.begin(), m_resolutions.end(),
                                     [&](const Resolution& r) { return r.Width() == w && r.Height() == h; });
        return it == m_resolutions.end() ? -1 : int(it - m_resolutions.begin());
    };
    // A size hidden by the limit stays in the settings: a stored 2560 x 1440 reads as the 1920 x
    // 1080 row while hidden and returns when the list widens.
    const int stored = find(video.Width, video.Height);
    if (stored >= 0) return stored;
    // Every offered list holds 1920 x 1080; the first row only guards a
    // table without it.
    return std::max(find(DefaultWidth, DefaultHeight), 0);
}

// Needs at least one row, because ResolutionIndex falls back to 0. The reference lasts until
// SetResolutionLimit replaces the list.
const Resolution& VideoViewModel::CurrentRow() const { return m_resolutions[std::size_t(ResolutionIndex())]; }

void VideoViewModel::SetResolutionIndex(int value)
{
    // An empty list makes the upper bound -1, which the next test then rejects.
    value = std::min(value, int(m_resolutions.size()) - 1);
    if (value < 0) return;
    const Resolution& row = m_resolutions[std::size_t(value)];
    auto& video = Config::Video();
    video.Width = row.Width();
    video.Height = row.Height();
    // Keeps the stored rate valid for the new row: with 30 and 60 on offer, a stored 30 stays and
    // a stored 144 becomes 60.
    video.FrameRate = row.FrameRates()[FrameRateIndexIn(row.FrameRates(), video.FrameRate)];
    Raise("ResolutionIndex");
    // The rates belong to the row, so both the list and the position in it may differ now.
    Raise("FrameRateSource");
    Raise("FrameRateIndex");
    MoveHost();
}

QList<int> VideoViewModel::FrameRateValues() const { return CurrentRow().FrameRates(); }

QStringList VideoViewModel::FrameRateSource() const
{
    QStringList texts;
    for (int rate : FrameRateValues()) texts.append(QStringLiteral("%1 FPS").arg(rate));
    return texts;
}

int VideoViewModel::FrameRateIndexIn(const QList<int>& rates, int32_t fps)
{
    // Tries the wanted rate, then 60, then the first entry: 144 looked up in {30, 50} gives
    // position 0. An empty list gives 0 as well, so callers that index with the result need a
    // filled one.
    qsizetype i = rates.indexOf(fps);
    if (i < 0) i = rates.indexOf(DefaultFrameRate);
    return int(std::max<qsizetype>(i, 0));
}

int VideoViewModel::FrameRateIndex() const { return FrameRateIndexIn(FrameRateValues(), Config::Video().FrameRate); }

void VideoViewModel::SetFrameRateIndex(int value)
{
    const QList<int> rates = FrameRateValues();
    if (value < 0 || value >= rates.size()) return;
    Config::Video().FrameRate = rates[value];
    Raise("FrameRateIndex");
    MoveHost();
}

int VideoViewModel::RotateIndex() const { return Config::Video().Rotated ? 1 : 0; }

void VideoViewModel::SetRotateIndex(int value)
{
    // Any value other than 0 counts as rotated and reads back as 1.
    Config::Video().Rotated = value != 0;
    Raise("RotateIndex");
    MoveHost();
}

QStringList VideoViewModel::BitrateSource() const
{
    QStringList texts;
    for (int32_t rate : Bitrates) texts.append(QStringLiteral("%1 Mbps").arg(rate));
    return texts;
}

int VideoViewModel::BitrateIndex() const
{
    // A stored rate outside the list, such as 45, shows as 30 Mbps and stays stored.
    const auto it = std::find(Bitrates.begin(), Bitrates.end(), Config::Video().Bitrate);
    return it == Bitrates.end() ? DefaultBitrateIndex : int(it - Bitrates.begin());
}

void VideoViewModel::SetBitrateIndex(int value)
{
    if (value < 0 || std::size_t(value) >= Bitrates.size()) return;
    // The rate itself is stored, not its position as for the decoder, so a changed table would not
    // alter its meaning.
    Config::Video().Bitrate = Bitrates[std::size_t(value)];
    Raise("BitrateIndex");
    MoveHost();
}

void VideoViewModel::SetResolutionLimit(const QString& limit)
{
    if (limit.isEmpty()) {
        m_resolutions = Resolution::Presets();
    } else {
        const QString text = limit.toLower();
        // "1k" is looked for first and wins when both appear. A text with neither marker also gets
        // the 1k limit; only an empty text lifts it.
        const int standard = text.contains(QLatin1String("1k")) ? 1 : text.contains(QLatin1String("2k")) ? 2 : 1;
        // Without a uw marker the result is 0, which drops every ultrawide row.
        const int ultrawide = text.contains(QLatin1String("uw1")) ? 1 : text.contains(QLatin1String("uw2")) ? 2 : 0;
        std::vector<Resolution> rows;
        for (const Resolution& r : Resolution::Presets()) {
            // Ultrawide rows are limited by height alone, the others by width for 1k and by height
            // for 2k. "2K UW1" keeps an ordinary 2560 x 1440 but drops an ultrawide 3440 x 1440,
            // being over 1080 high.
            bool keep;
            if (r.Label() == QLatin1String("UW"))
                keep = (ultrawide >= 1 && r.Height() <= 1080) || (ultrawide == 2 && r.Height() <= 1440);
            else
                keep = !((standard == 1 && r.Width() > 1920) || (standard == 2 && r.Height() > 1440));
            if (keep) rows.push_back(r);
        }
        m_resolutions = std::move(rows);
    }
    Raise("ResolutionSource");
    // Positions count within the replaced list, so the same stored size can now sit at another
    // index.
    Raise("ResolutionIndex");
    Raise("FrameRateSource");
    Raise("FrameRateIndex");
}

VideoViewModel::ClientConfig VideoViewModel::GetClientConfig() const
{
    const auto& video = Config::Video();
    const int i = DecoderIndex();
    // With no decoder listed the library decodes in software.
    const QString code = i >= 0 ? Decoders()[std::size_t(i)].code : QStringLiteral("software");
    // A wish counts only when the decoder supports it: PreferH265 set on a decoder without H.265
    // gives false. With no decoder both are false.
    return {code, CanUseH265() && video.PreferH265, CanUseColor444() && video.Color444, video.HardwareFrame};
}

VideoViewModel::HostConfig VideoViewModel::GetHostConfig() const
{
    const Resolution& row = CurrentRow();
    // The values fill HostConfig by position, and four of them share a type, so a swapped pair
    // would still compile.
    return {row.Width(), row.Height(), FrameRateValues()[FrameRateIndex()], Bitrates[std::size_t(BitrateIndex())],
            Config::Video().Rotated};
}

void VideoViewModel::MoveClient()
{
    ++m_clientChanged; // wraps at the 32-bit limit; only the notification matters
    Raise("ClientChanged");
}

void VideoViewModel::MoveHost()
{
    // Counted before the raise, so that a handler reading HostChanged gets the new number.
    ++m_hostChanged;
    Raise("HostChanged");
}

} // namespace HDS::Client::ViewModels
