/*
 * Gives this process a number by locking one of a fixed set of files, and uses that number to keep
 * the windows of parallel instances apart. The slot is taken at the first GetCurrentId and held
 * until the process ends. CreateNew hands the current window position to the new process as --pos,
 * which that process prefers over its slot when it places its own window.
 */
#include "Core/AppInstance.h"

#include "Core/AppConfig.h"
#include "Core/DataFile.h"
#include "Core/Log.h"
#include "Core/AppPaths.h"
#include "Core/UserData.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace HDS::Client {

namespace {
std::mutex g_gate;
std::atomic<bool> g_acquired{false};
int g_id = 0;
int g_slotLock = -1; // kept open for the life of the process: the lock goes with it

// UI thread: where the main window is, registered by the window itself.
std::function<std::optional<QPoint>()>& WindowPosition()
{
    static std::function<std::optional<QPoint>()> source;
    return source;
}
} // namespace

// The lock, not the file's existence, marks a slot as taken, so files left by a crashed process do
// not block it. Each call opens the file anew, so a second call in the same process gets a
// different slot.
std::pair<int, int> AppInstance::AcquireSlotIn(const QString& instancesDir)
{
    QDir().mkpath(instancesDir);
    for (int n = 0; n < MaxSlots; ++n) {
        const QByteArray path = DataFile::Join(instancesDir, QStringLiteral("instance-%1").arg(n)).toLocal8Bit();
        // Close-on-exec: an instance started from this one must not inherit
        // (and so keep alive) this slot's lock.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        // LOCK_NB makes a held slot fail at once; without it the start would hang until the other
        // instance exits.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        return {n, fd};
    }
    return {0, -1};
}

// The release store comes after g_id is written, so a caller that sees g_acquired on the lock-free
// path also sees the final id. A failed acquisition counts as done too: the process stays on slot
// 0 and does not try again.
int AppInstance::GetCurrentId()
{
    if (g_acquired.load(std::memory_order_acquire)) return g_id;
    std::lock_guard lock(g_gate);
    if (!g_acquired.load(std::memory_order_relaxed)) {
        const auto [slot, fd] = AcquireSlotIn(DataFile::Join(UserData::RootDir(), QStringLiteral("instances")));
        g_id = slot;
        g_slotLock = fd;
        if (fd < 0) Log::Warn("Every instance slot is busy; running as slot 0 without a lock");
        else Log::Info("Instance slot {0}", slot);
        g_acquired.store(true, std::memory_order_release);
    }
    return g_id;
}

std::optional<QString> AppInstance::ParseArg(const QString& name)
{
    std::string value;
    if (!AppPaths::ParseArg(AppPaths::Args(), name.toStdString(), value)) return std::nullopt;
    return QString::fromStdString(value);
}

// Use x and y only when this returns true: "10,b" fails but leaves x at 10. Blanks around either
// number are accepted, and "1,2,3" is refused because "2,3" is no integer.
bool AppInstance::TryParsePosHint(const QString& value, int& x, int& y)
{
    x = y = 0;
    const auto comma = value.indexOf(QLatin1Char(','));
    if (comma <= 0) return false;
    const auto px = AppConfig::ParseInt32(value.left(comma));
    if (!px) return false;
    x = *px;
    const auto py = AppConfig::ParseInt32(value.mid(comma + 1));
    if (!py) return false;
    y = *py;
    return true;
}

bool AppInstance::TryParsePosHint(int& x, int& y)
{
    x = y = 0;
    const auto value = ParseArg(QStringLiteral("--pos"));
    return value && TryParsePosHint(*value, x, y);
}

std::optional<QString> AppInstance::CheckProfileName(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.isEmpty() || lower == QLatin1String(".") || lower == QLatin1String("..")) return std::nullopt;
    if (lower.contains(QLatin1Char('/')) || lower.contains(QLatin1Char('\\')) || lower.contains(QChar(0)))
        return std::nullopt;
    bool allDigits = true;
    for (const QChar c : lower) allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (allDigits) return std::nullopt;
    return lower;
}

// Worked out once and kept, so AppPaths::SetArgs must run before the first call or the name stays
// empty for the whole run.
QString AppInstance::ProfileName()
{
    static const QString name = [] {
        const auto value = ParseArg(QStringLiteral("--profile"));
        if (!value || value->isEmpty()) return QString();
        const auto checked = CheckProfileName(*value);
        if (!checked) {
            Log::Warn("Refused the profile name \"{0}\"; the default profile is used", *value);
            return QString();
        }
        return *checked;
    }();
    return name;
}

// Slot 1 gives 1 * 40 + 80 = 120 on both axes, slot 11 gives 520, and slot 12 wraps round to 80. A
// hint of (100, 50) gives (140, 90).
std::pair<int, int> AppInstance::WindowPositionFor(std::optional<QPoint> hint, int slot)
{
    if (hint) return {hint->x() + CascadeStep, hint->y() + CascadeStep};
    if (slot == 0) return {0, 0};
    const int d = (slot % CascadeWrap) * CascadeStep + CascadeBase;
    return {d, d};
}

std::pair<int, int> AppInstance::GetCurrentWindowPosition()
{
    int x = 0, y = 0;
    if (TryParsePosHint(x, y)) return WindowPositionFor(QPoint(x, y), 0);
    return WindowPositionFor(std::nullopt, GetCurrentId());
}

void AppInstance::SetWindowPositionSource(std::function<std::optional<QPoint>()> source)
{
    WindowPosition() = std::move(source);
}

void AppInstance::CreateNew(const QString& profile)
{
    QStringList args;
    if (!profile.isEmpty()) args << QStringLiteral("--profile") << profile;
    if (const auto& source = WindowPosition()) {
        // When the source reports no window, --pos is left out and the new instance falls back to
        // its slot's position.
        if (const std::optional<QPoint> p = source())
            args << QStringLiteral("--pos") << QStringLiteral("%1,%2").arg(p->x()).arg(p->y());
    }
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, args, QString::fromStdString(AppPaths::BaseDir())))
        Log::Warn("Cannot start another instance of {0}", program);
}

} // namespace HDS::Client
