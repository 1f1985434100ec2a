/*
 * Shows the state of a connected controller and forwards three gamepad switches to the library.
 * Load selects the automatic layout and registers a listener; each report then passes through
 * ApplyReport, which updates the flags through setters that signal only a change, writes the stick
 * offsets and trigger texts directly, and announces those with one closing signal. The last
 * reported controller type is kept even under a fixed layout, so that returning to automatic can
 * use it. Unload or the destructor ends the reports, with m_loaded making sure this happens once
 * per Load.
 */
#include "ViewModels/GamepadViewModel.h"

#include "Core/Config.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace HDS::Client::ViewModels {

namespace {

using Buttons = CoreGamepad::Buttons;

// A whole number, because BoundValue takes integer bounds and a fraction would be cut off.
constexpr double kDotTravel = 15; // the stick dots move up to 15 px each way

// Where each marker sits on the 500 x 400 canvas, per layout, in the order of
// LayoutNames(): xbox, ps4, ps5, stadia, switch.
struct MarkerRow {
    // Becomes the key of the marker in the map that Markers() returns.
    const char* name;
    std::array<QPointF, 5> at;
};
const MarkerRow kMarkers[] = {
    {"ThumbL", {{{85, 81}, {125, 164}, {130, 164}, {130, 121}, {40, 75}}}},
    {"ThumbLB", {{{95, 91}, {135, 174}, {140, 174}, {140, 131}, {50, 85}}}},
    {"ThumbR", {{{281, 157}, {310, 164}, {304, 164}, {304, 121}, {392, 175}}}},
    {"ThumbRB", {{{291, 167}, {320, 174}, {314, 174}, {314, 131}, {402, 185}}}},
    {"ButtonA", {{{359, 129}, {412, 142}, {399, 145}, {385, 110}, {432, 90}}}},
    {"ButtonB", {{{394, 97}, {453, 98}, {438, 105}, {420, 78}, {405, 117}}}},
    {"ButtonX", {{{325, 96}, {368, 98}, {358, 105}, {348, 78}, {404.5, 64}}}},
    {"ButtonY", {{{360, 62}, {411, 55}, {399, 66}, {384, 45}, {377, 90}}}},
    {"ButtonBack", {{{196, 100}, {118, 48}, {109, 50}, {172, 46}, {96, 40}}}},
    {"ButtonStart", {{{269, 100}, {352, 48}, {360, 50}, {297, 46}, {373, 40}}}},
    {"L1", {{{107, 15}, {64, 10}, {66, 16}, {80, 16}, {40, 16}}}},
    {"R1", {{{368, 15}, {416, 10}, {412, 16}, {388, 14}, {430, 16}}}},
    {"DPadUp", {{{163, 153}, {53, 69}, {65, 75}, {80, 56}, {58, 164}}}},
    {"DPadRight", {{{198, 186}, {92, 108}, {104, 113}, {116, 87}, {93, 198}}}},
    {"DPadDown", {{{165, 219}, {53, 146}, {65, 151}, {80, 120}, {58, 232}}}},
    {"DPadLeft", {{{131, 186}, {13, 108}, {27, 113}, {44, 88}, {22, 198}}}},
};

} // namespace

GamepadViewModel::GamepadViewModel(QObject* parent) : QObject(parent) {}

GamepadViewModel::~GamepadViewModel()
{
    // A page torn down without its unload still stops the reports.
    if (m_loaded) {
        // Skipped after an Unload, so a page that has already left does not clear a listener that
        // another page has registered since.
        CoreGamepad::ClearTestCallback();
        CoreGamepad::Gamepad_SetTestCallback(nullptr);
    }
}

bool GamepadViewModel::Enabled() const { return Config::Gamepad().Enable; }

void GamepadViewModel::SetEnabled(bool v)
{
    Config::Gamepad().Enable = v;
    Q_EMIT EnabledChanged();
    CoreGamepad::SetEnabled(v);
}

bool GamepadViewModel::AllowRumble() const { return Config::Gamepad().AllowRumble; }

void GamepadViewModel::SetAllowRumble(bool v)
{
    Config::Gamepad().AllowRumble = v;
    Q_EMIT AllowRumbleChanged();
    CoreGamepad::SetRumbleAllowed(v);
}

bool GamepadViewModel::SwapABXY() const { return Config::Gamepad().SwapABXY; }

void GamepadViewModel::SetSwapABXY(bool v)
{
    Config::Gamepad().SwapABXY = v;
    Q_EMIT SwapABXYChanged();
    CoreGamepad::SetSwapABXY(v);
}

void GamepadViewModel::SetId(const QString& v)
{
    // Qt treats a null and an empty string as equal, so the null state is compared as well: going
    // from null to empty still counts as a change.
    if (m_id.isNull() == v.isNull() && m_id == v) return;
    m_id = v;
    Q_EMIT IdChanged();
    // Connected is derived from the id, so its signal goes out with every id change, even when one
    // pad replaces another and the value stays true.
    Q_EMIT ConnectedChanged();
}

void GamepadViewModel::SetName(const QString& v)
{
    if (m_name.isNull() == v.isNull() && m_name == v) return;
    m_name = v;
    Q_EMIT NameChanged();
}

const QStringList& GamepadViewModel::LayoutNames()
{
    // The order is shared: a position here is the column in kMarkers and, plus one, the entry of
    // the selector. A change of order has to be made in every marker row too.
    static const QStringList names{QStringLiteral("xbox"), QStringLiteral("ps4"), QStringLiteral("ps5"),
                                   QStringLiteral("stadia"), QStringLiteral("switch")};
    return names;
}

QUrl GamepadViewModel::Preview() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Assets/img/gamepads/%1.png").arg(m_layout));
}

QVariantMap GamepadViewModel::Markers() const
{
    // indexOf gives -1 for a layout that is not in the list; raising it to 0 selects the xbox
    // column instead of indexing outside the row.
    const auto column = std::max<qsizetype>(LayoutNames().indexOf(m_layout), 0);
    QVariantMap out;
    for (const auto& row : kMarkers) out.insert(QString::fromLatin1(row.name), row.at[static_cast<size_t>(column)]);
    return out;
}

void GamepadViewModel::ChangeLayout(const QString& layout)
{
    // LayoutChanged also makes bound views read Preview and Markers again, so an unchanged layout
    // returns before causing that work.
    if (m_layout == layout) return;
    m_layout = layout;
    Q_EMIT LayoutChanged();
}

void GamepadViewModel::ChangeLayout(Device type) { ChangeLayout(LayoutOf(type)); }

void GamepadViewModel::SetLayoutIndex(int index)
{
    if (m_layoutIndex == index) return;
    m_layoutIndex = index;
    Q_EMIT LayoutIndexChanged();
    // Entry 0 follows the last known controller type, and 1 to 5 pick a name one position lower: 3
    // gives "ps5". Anything else, such as -1 or 6, falls back to "xbox".
    if (index == 0) ChangeLayout(m_lastCType);
    else if (index >= 1 && index <= LayoutNames().size()) ChangeLayout(LayoutNames().at(index - 1));
    else ChangeLayout(QStringLiteral("xbox"));
}

void GamepadViewModel::Load()
{
    // Returns at once if entry 0 is already selected, so the layout of the first listed pad is
    // applied separately below.
    SetLayoutIndex(0);
    const auto pads = CoreGamepad::GetActive();
    if (!pads.empty()) {
        m_lastCType = pads.front().Device;
        ChangeLayout(m_lastCType);
    }
    CoreGamepad::SetEnabled(Config::Gamepad().Enable);
    // The pointer turns null when the view model is destroyed, so a report delivered after that is
    // dropped instead of reaching a deleted object.
    QPointer<GamepadViewModel> self(this);
    // Set before the registration, so that any later teardown clears the listener.
    m_loaded = true;
    CoreGamepad::Test([self](const CoreGamepad::State& state) {
        if (self) self->ApplyReport(state);
    });
}

void GamepadViewModel::Unload()
{
    if (!m_loaded) return;
    // Reset first, so a second Unload or the destructor finds nothing left to stop.
    m_loaded = false;
    CoreGamepad::ClearTestCallback();
    CoreGamepad::Gamepad_SetTestCallback(nullptr);
}

void GamepadViewModel::ApplyReport(const CoreGamepad::State& s)
{
    // Compared before the field is overwritten. The type is recorded under a fixed layout too, but
    // changes the picture only while entry 0 is selected.
    const bool changed = m_lastCType != s.Device;
    m_lastCType = s.Device;

    if (changed && m_layoutIndex == 0) ChangeLayout(m_lastCType);
    SetId(FormatId(s.Id));
    SetName(GetDeviceName(s.Device));
    SetButtonA(GetButton(s.Buttons, Buttons::A));
    SetButtonB(GetButton(s.Buttons, Buttons::B));
    SetButtonX(GetButton(s.Buttons, Buttons::X));
    SetButtonY(GetButton(s.Buttons, Buttons::Y));
    SetDPadUp(GetButton(s.Buttons, Buttons::DPAD_UP));
    SetDPadDown(GetButton(s.Buttons, Buttons::DPAD_DOWN));
    SetDPadLeft(GetButton(s.Buttons, Buttons::DPAD_LEFT));
    SetDPadRight(GetButton(s.Buttons, Buttons::DPAD_RIGHT));
    SetThumbL(GetButton(s.Buttons, Buttons::LEFT_THUMB));
    // The flag without B is the pressed stick, this one the moved stick: any value other than
    // exactly 0 on either axis sets it, as there is no dead zone.
    SetThumbLB(s.ThumbLX != 0 || s.ThumbLY != 0);
    // Screen Y grows downwards, the stick's upwards.
    m_thumbLOffset = QPointF(BoundValue(s.ThumbLX, -kDotTravel, kDotTravel), -BoundValue(s.ThumbLY, -kDotTravel, kDotTravel));
    SetThumbR(GetButton(s.Buttons, Buttons::RIGHT_THUMB));
    SetThumbRB(s.ThumbRX != 0 || s.ThumbRY != 0);
    m_thumbROffset = QPointF(BoundValue(s.ThumbRX, -kDotTravel, kDotTravel), -BoundValue(s.ThumbRY, -kDotTravel, kDotTravel));
    SetL1(GetButton(s.Buttons, Buttons::LEFT_SHOULDER));
    SetR1(GetButton(s.Buttons, Buttons::RIGHT_SHOULDER));
    SetL2(s.LeftTrigger != 0);
    // The field has no signal of its own, unlike the flags; views learn of it from ReportApplied.
    m_l2Value = FormatTrigger(s.LeftTrigger);
    SetR2(s.RightTrigger != 0);
    m_r2Value = FormatTrigger(s.RightTrigger);
    SetButtonBack(GetButton(s.Buttons, Buttons::BACK));
    SetButtonStart(GetButton(s.Buttons, Buttons::START));
    // Comes last because the stick offsets and trigger texts are read again on this signal and
    // must all belong to the same report.
    Q_EMIT ReportApplied();
}

// Full pull, 255, gives 100, and 128 gives about 50.2.
float GamepadViewModel::GetPercent(uint8_t value) { return static_cast<float>(value) * 100.0f / 255.0f; }

double GamepadViewModel::BoundValue(int16_t value, int32_t min, int32_t max)
{
    if (min > max) throw std::invalid_argument("BoundValue: min is above max");
    // Adding 32768 and dividing by 65535 turns the axis into a share from 0 to 1. With bounds -15
    // and 15, -32768 gives -15, 32767 gives 15, and a resting 0 gives about 0.0002, as the range
    // has no exact middle. Max is widened to double before the subtraction, so bounds far apart
    // cannot overflow an integer.
    const double r = min + (static_cast<double>(max) - min) * ((static_cast<double>(value) + 32768.0) / 65535.0);
    // Keeps a rounding error in the floating-point sum from passing a bound.
    return std::clamp(r, static_cast<double>(min), static_cast<double>(max));
}

QString GamepadViewModel::GetDeviceName(Device type)
{
    switch (type) {
    case Device::XINPUT: return QStringLiteral("XInput Controller");
    case Device::SWITCH: return QStringLiteral("Nintendo Switch Controller");
    case Device::PS4: return QStringLiteral("PS4 DualShock Controller");
    case Device::PS5: return QStringLiteral("PS5 DualSense Controller");
    case Device::STADIA: return QStringLiteral("Google Stadia Controller");
    case Device::XBOX: return QStringLiteral("Xbox Bluetooth Controller");
    case Device::XBOXW: return QStringLiteral("Xbox Wired Controller");
    // Leaves the switch for the fallback name below, where a value outside the enumeration ends up
    // too.
    case Device::DEFAULT: break;
    }
    return QStringLiteral("Unknown Controller");
}

QString GamepadViewModel::LayoutOf(Device type)
{
    switch (type) {
    case Device::SWITCH: return QStringLiteral("switch");
    case Device::PS4: return QStringLiteral("ps4");
    case Device::PS5: return QStringLiteral("ps5");
    case Device::STADIA: return QStringLiteral("stadia");
    // Covers the three XInput and Xbox types as well as DEFAULT, so an unknown pad still gets a
    // picture.
    default: return QStringLiteral("xbox");
    }
}

QString GamepadViewModel::FormatId(int32_t id)
{
    // QString::arg pads a negative number after its sign wrongly: pad the
    // magnitude and put the sign in front.
    const qint64 magnitude = std::llabs(static_cast<qint64>(id));
    // Padding only adds digits: 3 becomes "0003", while 12345 stays whole. The value was widened
    // to 64 bits first because the magnitude of the lowest 32-bit number does not fit in 32 bits.
    const QString digits = QString::number(magnitude).rightJustified(4, QLatin1Char('0'));
    return id < 0 ? QLatin1Char('-') + digits : digits;
}

// The fixed format keeps the decimal for whole values too: with a point as decimal sign, 0 gives
// "0.0%" and 255 gives "100.0%".
QString GamepadViewModel::FormatTrigger(uint8_t value)
{
    // One decimal in the user's number format ("50,2%" where the comma is
    // the decimal sign).
    return QLocale().toString(static_cast<double>(GetPercent(value)), 'f', 1) + QLatin1Char('%');
}

} // namespace HDS::Client::ViewModels
