/*
 * Passes tips and toasts on to ShellHost and plays the notification sounds from a byte cache
 * filled on first use. PushTimeLeft joins the two: it filters the minute figures, then raises a
 * toast, a sound or both as the configuration allows. The sound cache and the set of handled
 * minutes have a mutex each, and neither is held while a toast is posted or a sound is played.
 */
#include "Views/Shell/Notification.h"

#include "Core/Config.h"
#include "Remote/CoreAudio.h"
#include "Remote/ShellHost.h"
#include "ViewModels/MainViewModel.h"

#include <QFile>

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace HDS::Client {

namespace {
std::mutex g_soundMutex;
std::map<Notification::SoundName, QByteArray> g_soundCache;
std::mutex g_minutesMutex;
std::set<int32_t> g_minutesLeftSet;
} // namespace

void Notification::MakeTip(const QString& text, int ms)
{
    ShellHost::PostTip(text, ms);
}

void Notification::PushToast(const QString& title, const QString& text, int ms)
{
    ShellHost::PostToast(title, text, ms);
}

QString Notification::AssetPath(SoundName sound)
{
    const char* name = nullptr;
    switch (sound) {
    case SoundName::Connected: name = "connected"; break;
    case SoundName::Remaining5Min: name = "5min_left"; break;
    case SoundName::Remaining10Min: name = "10min_left"; break;
    case SoundName::Remaining15Min: name = "15min_left"; break;
    }
    // Still null only for a value outside the enum; the empty path then makes PlaySound return
    // without a sound.
    if (!name) return QString();
    return QStringLiteral(":/Assets/audio/%1.wav").arg(QLatin1String(name));
}

void Notification::PlaySound(SoundName sound)
{
    QByteArray bytes;
    bool cached = false;
    {
        std::lock_guard lock(g_soundMutex);
        if (auto it = g_soundCache.find(sound); it != g_soundCache.end()) {
            bytes = it->second;
            cached = true;
        }
    }
    if (!cached) {
        const QString path = AssetPath(sound);
        if (path.isEmpty()) return;
        QFile f(path);
        if (!f.exists()) return;
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open the sound " + path.toStdString());
        bytes = f.readAll();
        if (bytes.size() != f.size()) throw std::runtime_error("cannot read the sound " + path.toStdString());
        // Stored only after a complete read, so a failed one leaves no entry and the next call
        // reads again. The file is read without the lock, so two threads may both load a sound;
        // the later one overwrites equal bytes.
        std::lock_guard lock(g_soundMutex);
        g_soundCache[sound] = bytes;
    }
    CoreAudio::PlayNotification(bytes);
}

void Notification::PushTimeLeft(int32_t minutes)
{
    {
        std::lock_guard lock(g_minutesMutex);
        if (minutes < 0 || minutes > 15 || !MainViewModel::Instance()->Remoting()) {
            g_minutesLeftSet.clear();
            return;
        }
        // insert reports false for a figure already in the set: 10, 10, 9 handles 10 once. The
        // figure is marked before the settings are read, so one that came with toasts off is not
        // announced when they are turned on.
        if (!g_minutesLeftSet.insert(minutes).second) return;
    }
    // Zero passes the range check above and 0 % 5 is 0, so without minutes > 0 it would raise a
    // toast too.
    if (minutes == 1 || minutes == 2 || (minutes > 0 && minutes % 5 == 0)) {
        if (Config::Notification().AllowToast)
            PushToast(QStringLiteral("CÒN %1 PHÚT").arg(minutes),
                      QStringLiteral("Vui lòng nạp thêm để không bị gián đoạn."), TimeLeftToastMs);
    }
    if (Config::Notification().AllowSound) {
        switch (minutes) {
        case 5: PlaySound(SoundName::Remaining5Min); break;
        case 10: PlaySound(SoundName::Remaining10Min); break;
        case 15: PlaySound(SoundName::Remaining15Min); break;
        default: break;
        }
    }
}

} // namespace HDS::Client
