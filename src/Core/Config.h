#pragma once
// The user settings of the current profile, kept in memory for the whole run
// and written to config.dat in the profile folder as one MessagePack value.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace HDS::Client {

class Config {
public:
    // Each section lists its members once, in file order, through Fields();
    // the encoder and decoder walk that list.
    struct ConfigData {
        struct _General {
            bool AutoConnect = true;
            template <class F> void Fields(F&& f) { f("autoconn", AutoConnect); }
        };
        struct _Video {
            int32_t DecoderIndex = -1;
            int32_t Width = 1920;
            int32_t Height = 1080;
            bool PreferH265 = false;
            bool Color444 = false;
            int32_t FrameRate = 60;
            bool Rotated = false;
            int32_t Bitrate = 30;
            bool HardwareFrame = false;
            template <class F> void Fields(F&& f)
            {
                f("decoder", DecoderIndex), f("width", Width), f("height", Height), f("h265", PreferH265),
                    f("color444", Color444), f("fps", FrameRate), f("rotated", Rotated), f("bitrate", Bitrate),
                    f("hwframe", HardwareFrame);
            }
        };
        struct _Display {
            std::optional<QString> Renderer;
            int32_t ViewMode = 0;
            int32_t ColorSpace = 1;
            bool Vsync = false;
            int32_t ZoomLevel = 0;
            int32_t OverlayMode = 1;
            bool Force10Bit = false;
            template <class F> void Fields(F&& f)
            {
                f("renderer", Renderer), f("view", ViewMode), f("color", ColorSpace), f("vsync", Vsync),
                    f("zoom", ZoomLevel), f("overlay", OverlayMode), f("force_10bit", Force10Bit);
            }
        };
        struct _Audio {
            // "deafen" is the microphone and "muted" the sound output: stored
            // files rely on this pairing.
            bool InputMuted = false;
            bool OutputMuted = false;
            std::optional<QString> InputDevice;
            std::optional<QString> OutputDevice;
            template <class F> void Fields(F&& f)
            {
                f("deafen", InputMuted), f("muted", OutputMuted), f("input", InputDevice), f("output", OutputDevice);
            }
        };
        struct _Clipboard {
            bool TextEnabled = true;
            bool FileEnabled = false;
            bool ImageEnabled = false;
            bool PreserveQuality = false;
            template <class F> void Fields(F&& f)
            {
                f("text", TextEnabled), f("file", FileEnabled), f("image", ImageEnabled),
                    f("image_hq", PreserveQuality);
            }
        };
        struct _Control {
            bool AntiCheatBypass = false;
            bool KeyboardGrab = true;
            bool SwapCtrlCmd = false;
            template <class F> void Fields(F&& f)
            {
                f("acbypass", AntiCheatBypass), f("keygrab", KeyboardGrab), f("swapctrlcmd", SwapCtrlCmd);
            }
        };
        struct _Gamepad {
            bool Enable = true;
            bool AllowRumble = true;
            bool SwapABXY = false;
            template <class F> void Fields(F&& f) { f("enable", Enable), f("rumble", AllowRumble), f("bayx", SwapABXY); }
        };
        struct _Network {
            bool UseUPnP = true;
            bool PreferIPv6 = true;
            bool UseRelay = false;
            template <class F> void Fields(F&& f) { f("upnp", UseUPnP), f("ipv6_", PreferIPv6), f("relay", UseRelay); }
        };
        struct _Notification {
            int32_t Seen = -1;
            bool AllowTip = true;
            bool AllowToast = true;
            bool AllowSound = true;
            bool EmailCancellation = false;
            template <class F> void Fields(F&& f)
            {
                f("seen", Seen), f("tip", AllowTip), f("toast", AllowToast), f("sound", AllowSound),
                    f("email", EmailCancellation);
            }
        };
        struct _Session {
            bool KeepAlive = false;
            template <class F> void Fields(F&& f) { f("keepalive", KeepAlive); }
        };

        _General General;
        _Video Video;
        _Display Display;
        _Audio Audio;
        _Clipboard Clipboard;
        _Control Control;
        _Gamepad Gamepad;
        _Network Network;
        _Notification Notification;
        _Session Session;

        template <class F> void Fields(F&& f)
        {
            f("general", General), f("video", Video), f("display", Display), f("audio", Audio),
                f("clipboard", Clipboard), f("control", Control), f("gamepad", Gamepad), f("network", Network),
                f("notification", Notification), f("session", Session);
        }

        // The file form of these settings.
        QByteArray Serialize() const;
        // Reads the file form; throws DataFile::FormatError. A nil root is an
        // error; a nil section keeps that section's defaults.
        static ConfigData Deserialize(const QByteArray& bytes);
    };

    static constexpr const char* FILENAME = "config.dat";

    // The one settings object of the process; members are read and changed
    // in place on the UI thread.
    static ConfigData& Data();
    static ConfigData::_General& General() { return Data().General; }
    static ConfigData::_Video& Video() { return Data().Video; }
    static ConfigData::_Display& Display() { return Data().Display; }
    static ConfigData::_Audio& Audio() { return Data().Audio; }
    static ConfigData::_Clipboard& Clipboard() { return Data().Clipboard; }
    static ConfigData::_Control& Control() { return Data().Control; }
    static ConfigData::_Gamepad& Gamepad() { return Data().Gamepad; }
    static ConfigData::_Network& Network() { return Data().Network; }
    static ConfigData::_Notification& Notification() { return Data().Notification; }
    static ConfigData::_Session& Session() { return Data().Session; }

    // config.dat of the current profile.
    static QString FilePath();

    // Replaces Data() from config.dat. A missing file leaves the settings as
    // they are; a file that cannot be read too, and it is kept aside at the
    // next save instead of being overwritten.
    static void Load();
    // Writes Data() to config.dat in one step. Returns false (and logs) when
    // the file could not be written; the settings stay in memory.
    // Waits for the background writes first, so an older one never lands
    // after it (the exit save).
    static bool Save();
    // The save of the UI thread: the settings are serialised at once, here,
    // and written on a worker, one write at a time in call order, so the UI
    // thread never waits on the disk.
    static void SaveInBackground();
    // Waits until every background write has finished.
    static void WaitForBackgroundSaves();

    // The same on a given file, for tests and tools.
    static void LoadFile(const QString& path);
    static bool SaveFile(const QString& path);
    // Writes already serialised settings to a file (any thread).
    static bool WriteFile(const QString& path, const QByteArray& bytes);
};

} // namespace HDS::Client
