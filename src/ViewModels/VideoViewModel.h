#pragma once
// The video section of the user settings as the choices the video settings
// page and the session screen show, and the two configurations a stream
// needs: the client one (decoder, H.265, 4:4:4, GPU frames) for the local
// library and the host one (size, frame rate, bitrate, rotation) for the
// remote PC's encoder. The model keeps no copy of a choice: every getter reads
// Config::Video(), every accepted set writes it (never saves) and moves
// ClientChanged or HostChanged, which the remote view follows. UI thread only.

#include "Models/Decoder.h"
#include "Models/Resolution.h"
#include "ViewModels/ViewModelBase.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class VideoViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList DecoderSource READ DecoderSource CONSTANT)
    Q_PROPERTY(int DecoderIndex READ DecoderIndex WRITE SetDecoderIndex NOTIFY DecoderIndexChanged)
    Q_PROPERTY(bool CanUseH265 READ CanUseH265 NOTIFY CanUseH265Changed)
    Q_PROPERTY(bool CanUseColor444 READ CanUseColor444 NOTIFY CanUseColor444Changed)
    Q_PROPERTY(bool PreferH265 READ PreferH265 WRITE SetPreferH265 NOTIFY PreferH265Changed)
    Q_PROPERTY(bool UseColor444 READ UseColor444 WRITE SetUseColor444 NOTIFY UseColor444Changed)
    Q_PROPERTY(bool HardwareFrame READ HardwareFrame WRITE SetHardwareFrame NOTIFY HardwareFrameChanged)
    Q_PROPERTY(QVariantList ResolutionSource READ ResolutionList NOTIFY ResolutionSourceChanged)
    Q_PROPERTY(int ResolutionIndex READ ResolutionIndex WRITE SetResolutionIndex NOTIFY ResolutionIndexChanged)
    Q_PROPERTY(QList<int> FrameRateValues READ FrameRateValues NOTIFY FrameRateSourceChanged)
    Q_PROPERTY(QStringList FrameRateSource READ FrameRateSource NOTIFY FrameRateSourceChanged)
    Q_PROPERTY(int FrameRateIndex READ FrameRateIndex WRITE SetFrameRateIndex NOTIFY FrameRateIndexChanged)
    Q_PROPERTY(int RotateIndex READ RotateIndex WRITE SetRotateIndex NOTIFY RotateIndexChanged)
    Q_PROPERTY(QStringList BitrateSource READ BitrateSource CONSTANT)
    Q_PROPERTY(int BitrateIndex READ BitrateIndex WRITE SetBitrateIndex NOTIFY BitrateIndexChanged)
    Q_PROPERTY(quint32 ClientChanged READ ClientChanged NOTIFY ClientChangedChanged)
    Q_PROPERTY(quint32 HostChanged READ HostChanged NOTIFY HostChangedChanged)
public:
    static VideoViewModel* Instance();
    static VideoViewModel* create(QQmlEngine*, QJSEngine*);

    // The bitrates offered, in Mbps; 30 is the fallback.
    static constexpr std::array<int32_t, 6> Bitrates{20, 30, 40, 50, 60, 70};
    static constexpr int DefaultBitrateIndex = 1;
    static constexpr int32_t DefaultFrameRate = 60;
    static constexpr int32_t DefaultWidth = 1920;
    static constexpr int32_t DefaultHeight = 1080;

    // The streaming library's decoder list, read at every use.
    const std::vector<Models::Decoder>& Decoders() const;
    QStringList DecoderSource() const;
    // The stored position when the list holds it, else the preferred
    // decoder's, else 0; -1 when the library lists no decoder.
    int DecoderIndex() const;
    void SetDecoderIndex(int value);
    bool CanUseH265() const;
    bool CanUseColor444() const;
    bool PreferH265() const;
    void SetPreferH265(bool value);
    bool UseColor444() const;
    void SetUseColor444(bool value);
    bool HardwareFrame() const;
    void SetHardwareFrame(bool value);

    const std::vector<Models::Resolution>& ResolutionSource() const { return m_resolutions; }
    QVariantList ResolutionList() const;
    // The row of the stored size, else the row of 1920 x 1080.
    int ResolutionIndex() const;
    // A too large value picks the last row, a negative one is ignored; the
    // stored frame rate is carried over when the new row offers it, else 60.
    void SetResolutionIndex(int value);
    QList<int> FrameRateValues() const;
    QStringList FrameRateSource() const;
    int FrameRateIndex() const;
    void SetFrameRateIndex(int value);
    int RotateIndex() const;
    void SetRotateIndex(int value);
    QStringList BitrateSource() const;
    int BitrateIndex() const;
    void SetBitrateIndex(int value);
    quint32 ClientChanged() const { return m_clientChanged; }
    quint32 HostChanged() const { return m_hostChanged; }

    // Narrows the offered sizes to a machine type's display text ("1k",
    // "2k", "uw1", "uw2" anywhere, any case); an empty text offers all.
    // Writes no setting and moves neither counter.
    Q_INVOKABLE void SetResolutionLimit(const QString& limit);

    struct ClientConfig {
        QString decoderCode;
        bool h265 = false;
        bool color444 = false;
        bool hardwareFrame = false;
        bool operator==(const ClientConfig&) const = default;
    };
    struct HostConfig {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameRate = 0;
        int32_t bitrate = 0;
        bool rotated = false;
        bool operator==(const HostConfig&) const = default;
    };
    // Without any decoder listed the code is "software".
    ClientConfig GetClientConfig() const;
    // The effective choices: the offered row, rate and bitrate.
    HostConfig GetHostConfig() const;

    // Tests give their own decoder list; none goes back to the library's.
    static void SetDecodersForTesting(std::optional<std::vector<Models::Decoder>> decoders);

Q_SIGNALS:
    void DecoderIndexChanged();
    void CanUseH265Changed();
    void CanUseColor444Changed();
    void PreferH265Changed();
    void UseColor444Changed();
    void HardwareFrameChanged();
    void ResolutionSourceChanged();
    void ResolutionIndexChanged();
    void FrameRateSourceChanged();
    void FrameRateIndexChanged();
    void RotateIndexChanged();
    void BitrateIndexChanged();
    void ClientChangedChanged();
    void HostChangedChanged();

private:
    VideoViewModel();
    void MoveClient();
    void MoveHost();
    const Models::Resolution& CurrentRow() const;
    static int FrameRateIndexIn(const QList<int>& rates, int32_t fps);

    std::vector<Models::Resolution> m_resolutions;
    quint32 m_clientChanged = 0;
    quint32 m_hostChanged = 0;
};

} // namespace HDS::Client::ViewModels
