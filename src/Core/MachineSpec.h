#pragma once
// A short description of this computer (system, processor, graphics, memory)
// without brand words, for the sign-in header and the statistics popup.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace HDS::Client {

class MachineSpec {
public:
    static inline const QStringList Brands = {QStringLiteral("AMD"), QStringLiteral("Intel"), QStringLiteral("NVIDIA")};

    // The graphics lookup runs a system tool; it is killed when it takes longer.
    static constexpr std::chrono::milliseconds GpuLookupTimeout{3000};

    // {"os","cpu","gpu","ram"} as compact JSON. Never blocks: "gpu" is empty
    // until the background graphics lookup has finished (await GpuLookup()
    // first where the full text matters).
    static QString GetJsonSpecs();
    // The machine description's JSON, the same for this machine and for a
    // host's description: the four members in this order, a missing text as
    // null, no white space.
    static QByteArray WriteJson(const std::optional<QString>& os, const std::optional<QString>& cpu,
                                const std::optional<QString>& gpu, const std::optional<QString>& ram);
    static QString GetCPU();
    static QString GetRAM();
    // The graphics text once the background lookup is done; until then the
    // empty text (and the lookup is started). Never blocks.
    static QString GetGPU();
    // The background graphics lookup, started on first use (the program
    // starts it at start-up, so that a sign-in never waits for the tool);
    // its result is kept.
    static QFuture<QString> GpuLookup();
    // Replaces the graphics lookup (empty: the platform's) and forgets the
    // kept graphics text, for tests.
    static void SetGpuLookupForTesting(std::function<QString()> lookup);

    static QString PlatformGetOS();
    static QString PlatformGetCPU();
    // Runs on a background thread: may take up to GpuLookupTimeout.
    static QString PlatformGetGPU();

    static QString FormatGB(uint64_t bytes);
    static void RemoveBranding(QString& s);

    // The names after label on each line of a tool's output (label found
    // anywhere, case ignored), without brands, each once, in order, joined
    // by ", ".
    static QString CollectNames(const QByteArray& output, const QString& label);
    // Runs a program without a shell and returns its standard output; the
    // program is killed when it has not ended within timeout (what it wrote
    // until then is returned). Nothing when it cannot be started.
    static std::optional<QByteArray> RunBounded(const QString& program, const QStringList& args,
                                                std::chrono::milliseconds timeout);

    // The system text from os-release content.
    static QString OsFromOsRelease(const QByteArray& osRelease);
    // The first "model name" of /proc/cpuinfo content.
    static std::optional<QString> CpuFromCpuInfo(const QByteArray& cpuinfo);
    // MemTotal of /proc/meminfo content, in bytes; 0 when absent.
    static uint64_t MemFromMemInfo(const QByteArray& meminfo);
};

} // namespace HDS::Client
