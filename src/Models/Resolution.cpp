/*
 * Constructs resolutions, formats them as text and supplies the preset table. The table is built
 * on the first call of Presets and shared by reference afterwards.
 */
#include "Models/Resolution.h"

namespace HDS::Client::Models {

Resolution::Resolution(int32_t width, int32_t height, QString label, QString aspect, QList<int> frameRates)
    : m_width(width), m_height(height), m_label(std::move(label)), m_aspect(std::move(aspect)),
      m_frameRates(std::move(frameRates))
{
    // Every preset owns its list, so a caller that changes one changes no other.
    m_frameRates.detach();
}

QString Resolution::ToString() const { return QStringLiteral("%1 x %2").arg(m_width).arg(m_height); }

const std::vector<Resolution>& Resolution::Presets()
{
    // A local static is initialised once, even when several threads make the first call together,
    // and the returned reference stays valid until the program shuts down.
    static const std::vector<Resolution> presets = [] {
        // The largest sizes stop at 165 frames per second.
        const QList<int> a{60, 90, 100, 120, 144, 165};
        // Used from 2560 x 1600 downwards; it differs from the other list only by the added 240.
        const QList<int> b{60, 90, 100, 120, 144, 165, 240};
        const QString wide = QStringLiteral("16:9");
        // Rows go by falling width, then falling height, so 2560 x 1600 stands before 2560 x 1440;
        // a new row must keep this order. The null labels in the last three rows make HasLabel
        // false.
        return std::vector<Resolution>{
            {3840, 2160, QStringLiteral("4K"), wide, a},
            {3440, 1440, QStringLiteral("UW"), QStringLiteral("21:9"), a},
            {2560, 1600, QStringLiteral("2K"), QStringLiteral("16:10"), b},
            {2560, 1440, QStringLiteral("2K"), wide, b},
            {2560, 1080, QStringLiteral("UW"), QStringLiteral("21:9"), b},
            {1920, 1200, QStringLiteral("FHD"), QStringLiteral("16:10"), b},
            {1920, 1080, QStringLiteral("FHD"), wide, b},
            {1600, 900, QString(), wide, b},
            {1366, 768, QString(), wide, b},
            {1280, 720, QString(), wide, b},
        };
    }();
    return presets;
}

} // namespace HDS::Client::Models
