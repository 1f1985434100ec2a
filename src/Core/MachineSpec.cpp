/*
 * Builds short texts for the operating system, processor, memory and graphics and joins them into
 * one JSON object. Each reading takes raw text from a system file, a sysctl or a tool, passes it
 * through a parser that works on plain bytes, and strips brand words from processor and graphics
 * names. Processor, memory and graphics texts are kept in globals under one mutex, while the
 * system text is read again on each call. Graphics differs from the rest: a pool thread looks it
 * up, and callers get an empty text until its result is stored.
 */
#include "Core/MachineSpec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>
#include <unistd.h>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace HDS::Client {

namespace {

// Guards the globals below. It is not recursive, and the slow readings run without it, so that a
// caller who only wants a kept text does not wait for them.
std::mutex g_mutex;
std::optional<QString> g_cacheCPU;
std::optional<QString> g_cacheRAM;
std::optional<QString> g_cacheGPU;
std::optional<QFuture<QString>> g_gpuLookup;
std::function<QString()> g_gpuLookupForTesting;
uint64_t g_gpuGeneration = 0; // a lookup of an earlier generation stores nothing

// An unreadable file and an empty one both give an empty array, so callers need only one fallback.
// At most 1 MiB is read; longer content is cut there.
QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1 << 20);
}

#if defined(__APPLE__)
std::optional<QString> sysctlString(const char* name)
{
    // The first call asks only for the length, the second fills a buffer of that size. The text is
    // cut at its first NUL, since the reported length can include the terminator.
    size_t len = 0;
    if (::sysctlbyname(name, nullptr, &len, nullptr, 0) != 0 || len == 0) return std::nullopt;
    QByteArray buf(static_cast<qsizetype>(len), '\0');
    if (::sysctlbyname(name, buf.data(), &len, nullptr, 0) != 0) return std::nullopt;
    const auto zero = buf.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? buf.left(zero) : buf);
}

// Gives 0 on failure, which FormatGB takes as a request to ask sysconf instead.
uint64_t sysctlUInt64(const char* name)
{
    uint64_t v = 0;
    size_t len = sizeof v;
    return ::sysctlbyname(name, &v, &len, nullptr, 0) == 0 ? v : 0;
}
#endif

uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

// Graphics names from the kernel's DRM devices, where no OpenGL tool answers:
// the driver name of each card, once.
QString gpuFromSys()
{
    QStringList names;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    // Sorting by name keeps the order of the drivers in the joined text the same from run to run.
    for (const QString& card : drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        if (card.contains(QLatin1Char('-'))) continue; // a connector, not a card
        const QByteArray uevent = readSmallFile(drm.filePath(card + QStringLiteral("/device/uevent")));
        for (const QByteArray& line : uevent.split('\n')) {
            if (!line.startsWith("DRIVER=")) continue;
            const QString driver = QString::fromUtf8(line.mid(7)).trimmed();
            if (!driver.isEmpty() && !names.contains(driver)) names << driver;
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

void MachineSpec::RemoveBranding(QString& s)
{
    // Cuts the first characters off s, along with the spaces that follow them.
    const auto dropFrom = [&s](qsizetype at) {
        while (at < s.size() && s.at(at).isSpace()) ++at;
        s = s.mid(at);
    };
    // A vendor word before "Intel(R)" ("Genuine Intel(R) CPU") goes with it.
    if (const auto intel = s.indexOf(QLatin1String("Intel(R)")); intel > 0) dropFrom(intel + 8);
    // One brand at most is dropped, and only at the start. "Intel(R) Core(TM) i7" loses "Intel"
    // here, the marks go below, and the trim leaves "Core i7". The search for "Intel(R)" above has
    // to come before the marks are removed, or it would find nothing.
    for (const QString& brand : Brands) {
        if (s.startsWith(brand, Qt::CaseInsensitive)) {
            dropFrom(brand.size());
            break;
        }
    }
    static const QRegularExpression marks(QStringLiteral("\\((tm|r)\\)"), QRegularExpression::CaseInsensitiveOption);
    s.remove(marks);
    s.remove(QChar(0x2122));
    s.remove(QChar(0x00AE));
    s = s.trimmed();
}

// Rounds up, because the kernel reports somewhat less than the installed memory: 16300000 kB is
// about 15.5 GiB and gives "16 GB". Zero bytes means unknown and is replaced by the sysconf
// figure; if that is 0 too, the text is "0 GB".
QString MachineSpec::FormatGB(uint64_t bytes)
{
    if (bytes == 0) bytes = physicalMemory();
    const auto gb = static_cast<int64_t>(std::ceil(static_cast<double>(bytes) / 1073741824.0));
    return QString::number(gb) + QStringLiteral(" GB");
}

QString MachineSpec::CollectNames(const QByteArray& output, const QString& label)
{
    QStringList names;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const auto at = line.indexOf(label, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        QString name = line.mid(at + label.size()).trimmed();
        RemoveBranding(name);
        // Compared after the brand is gone, so two adapters of the same model are listed once.
        if (!name.trimmed().isEmpty() && !names.contains(name)) names << name;
    }
    return names.join(QStringLiteral(", "));
}

std::optional<QByteArray> MachineSpec::RunBounded(const QString& program, const QStringList& args,
                                                  std::chrono::milliseconds timeout)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, a tool that tries to read gets end of file at once instead of
    // waiting for a user.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(static_cast<int>(timeout.count()))) return std::nullopt;
    if (!p.waitForFinished(static_cast<int>(timeout.count()))) {
        p.kill();
        p.waitForFinished(1000);
    }
    // The exit code is not looked at: a tool that failed gives whatever it printed, perhaps
    // nothing, so callers must cope with empty output.
    return p.readAllStandardOutput();
}

// PRETTY_NAME wins wherever it stands in the file, so all lines are read before choosing. Without
// it, NAME="Example OS" and VERSION_ID=12 give "Example OS 12"; without a name the text is
// "Linux", which also covers empty content.
QString MachineSpec::OsFromOsRelease(const QByteArray& osRelease)
{
    QString pretty, name, version;
    for (const QByteArray& raw : osRelease.split('\n')) {
        const auto eq = raw.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = raw.left(eq).trimmed();
        QString value = QString::fromUtf8(raw.mid(eq + 1)).trimmed();
        // The size check keeps a value that is a single quote character from being taken as both
        // opening and closing quote.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (key == "PRETTY_NAME") pretty = value;
        else if (key == "NAME") name = value;
        else if (key == "VERSION_ID") version = value;
    }
    if (!pretty.isEmpty()) return pretty;
    if (name.isEmpty()) return QStringLiteral("Linux");
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

std::optional<QString> MachineSpec::CpuFromCpuInfo(const QByteArray& cpuinfo)
{
    for (const QByteArray& raw : cpuinfo.split('\n')) {
        const auto colon = raw.indexOf(':');
        // The key is padded with white space before the colon, so it is trimmed before the
        // comparison. A "model name" with an empty value is passed over in favour of a later one.
        if (colon <= 0 || raw.left(colon).trimmed() != "model name") continue;
        const QString v = QString::fromUtf8(raw.mid(colon + 1)).trimmed();
        if (!v.isEmpty()) return v;
    }
    return std::nullopt;
}

uint64_t MachineSpec::MemFromMemInfo(const QByteArray& meminfo)
{
    for (const QByteArray& raw : meminfo.split('\n')) {
        if (!raw.startsWith("MemTotal:")) continue;
        bool ok = false;
        // The 9 skips "MemTotal:". From "MemTotal:   16384 kB" the first word left is "16384", and
        // times 1024 that is 16777216 bytes.
        const QByteArray kb = raw.mid(9).trimmed().split(' ').value(0);
        const auto v = kb.toULongLong(&ok);
        return ok ? v * 1024 : 0;
    }
    return 0;
}

QString MachineSpec::PlatformGetOS()
{
#if defined(__APPLE__)
    const auto p = sysctlString("kern.osproductversion");
    const auto b = sysctlString("kern.osversion");
    if (!p || p->isEmpty()) return QStringLiteral("macOS");
    if (!b || b->isEmpty()) return QStringLiteral("macOS ") + *p;
    return QStringLiteral("macOS %1 (build %2)").arg(*p, *b);
#else
    QByteArray osRelease = readSmallFile(QStringLiteral("/etc/os-release"));
    // The second path is tried when the first is missing, unreadable or empty.
    if (osRelease.isEmpty()) osRelease = readSmallFile(QStringLiteral("/usr/lib/os-release"));
    return OsFromOsRelease(osRelease);
#endif
}

QString MachineSpec::PlatformGetCPU()
{
#if defined(__APPLE__)
    QString s = sysctlString("machdep.cpu.brand_string").value_or(QStringLiteral("(unknown)"));
#else
    QString s = CpuFromCpuInfo(readSmallFile(QStringLiteral("/proc/cpuinfo"))).value_or(QStringLiteral("(unknown)"));
#endif
    if (s == QLatin1String("(unknown)")) return s;
    RemoveBranding(s);
    return s;
}

QString MachineSpec::PlatformGetGPU()
{
#if defined(__APPLE__)
    const auto out = RunBounded(QStringLiteral("system_profiler"),
                                {QStringLiteral("SPDisplaysDataType"), QStringLiteral("-detailLevel"), QStringLiteral("mini")},
                                GpuLookupTimeout);
    return out ? CollectNames(*out, QStringLiteral("Chipset Model:")) : QString();
#else
    // The OpenGL renderer names the adapter as users know it; the kernel's
    // DRM devices are the fallback where no OpenGL tool is installed.
    if (const auto out = RunBounded(QStringLiteral("glxinfo"), {QStringLiteral("-B")}, GpuLookupTimeout)) {
        // A tool that ran but named no renderer, for example without a display, yields an empty
        // text and falls through to the kernel's devices.
        const QString names = CollectNames(*out, QStringLiteral("OpenGL renderer string:"));
        if (!names.isEmpty()) return names;
    }
    return gpuFromSys();
#endif
}

QString MachineSpec::GetCPU()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_cacheCPU) return *g_cacheCPU;
    }
    // Read without the lock, so two first callers may both do the reading; the later one simply
    // stores its result over the other. "(unknown)" is kept like any other text, so a failed
    // reading is not repeated.
    const QString v = PlatformGetCPU();
    std::lock_guard lock(g_mutex);
    g_cacheCPU = v;
    return v;
}

QString MachineSpec::GetRAM()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_cacheRAM) return *g_cacheRAM;
    }
#if defined(__APPLE__)
    const QString v = FormatGB(sysctlUInt64("hw.memsize"));
#else
    const QString v = FormatGB(MemFromMemInfo(readSmallFile(QStringLiteral("/proc/meminfo"))));
#endif
    std::lock_guard lock(g_mutex);
    g_cacheRAM = v;
    return v;
}

QFuture<QString> MachineSpec::GpuLookup()
{
    std::lock_guard lock(g_mutex);
    if (!g_gpuLookup) {
        // The lookup function and generation are copied while the lock is held, so the worker
        // needs no access to those globals when it starts. It takes the lock only after the
        // lookup, to store the result.
        g_gpuLookup = QtConcurrent::run([lookup = g_gpuLookupForTesting, generation = g_gpuGeneration] {
            const QString v = lookup ? lookup() : PlatformGetGPU();
            std::lock_guard inner(g_mutex);
            if (generation == g_gpuGeneration) g_cacheGPU = v;
            return v;
        });
    }
    return *g_gpuLookup;
}

void MachineSpec::SetGpuLookupForTesting(std::function<QString()> lookup)
{
    std::lock_guard lock(g_mutex);
    g_gpuLookupForTesting = std::move(lookup);
    // A lookup still running from generation 0 finds 1 here when it ends and leaves the cache
    // alone, yet its own future still delivers its text to whoever holds it.
    ++g_gpuGeneration;
    g_gpuLookup.reset();
    g_cacheGPU.reset();
}

QString MachineSpec::GetGPU()
{
    {
        std::lock_guard lock(g_mutex);
        // An empty text from a finished lookup counts as kept too, as the optional is then set.
        if (g_cacheGPU) return *g_cacheGPU;
    }
    // The lock above must be released by now, since GpuLookup takes the same mutex.
    GpuLookup();
    return QString();
}

QString MachineSpec::GetJsonSpecs()
{
    return QString::fromUtf8(WriteJson(PlatformGetOS(), GetCPU(), GetGPU(), GetRAM()));
}

QByteArray MachineSpec::WriteJson(const std::optional<QString>& os, const std::optional<QString>& cpu,
                                  const std::optional<QString>& gpu, const std::optional<QString>& ram)
{
    using Ordered = nlohmann::ordered_json;
    const auto text = [](const std::optional<QString>& t) { return t ? Ordered(t->toStdString()) : Ordered(nullptr); };
    Ordered j = Ordered::object();
    j["os"] = text(os);
    j["cpu"] = text(cpu);
    j["gpu"] = text(gpu);
    j["ram"] = text(ram);
    // An indent of -1 gives the compact form, and the replace handler substitutes invalid UTF-8
    // where the default would throw.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace HDS::Client
