#pragma once
// Tips and toasts over the main window, the four notification sounds and the
// remaining-time notices of a running stream.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace HDS::Client {

class Notification {
public:
    enum class SoundName : int32_t { Connected = 0, Remaining5Min = 1, Remaining10Min = 2, Remaining15Min = 3 };

    // How long a remaining-time toast stays up.
    static constexpr int TimeLeftToastMs = 10000;

    // Any thread: posted to the UI thread, where the main window shows it;
    // dropped when there is no main window by then.
    static void MakeTip(const QString& text, int ms);
    static void PushToast(const QString& title, const QString& text, int ms);

    // Plays a sound (read once, then kept). Any thread. A missing asset plays
    // nothing; a failed read throws to the caller and is tried again next time.
    static void PlaySound(SoundName sound);

    // Called with every remaining-time figure (whole minutes) of the session,
    // one call at a time: warns once per figure at 15, 10, 5, 2 and 1 minutes
    // while a stream runs; a figure above 15, a negative one or one without a
    // stream forgets the figures already handled.
    static void PushTimeLeft(int32_t minutes);

    // The resource address of a sound, empty for a value that names none.
    static QString AssetPath(SoundName sound);
};

} // namespace HDS::Client
