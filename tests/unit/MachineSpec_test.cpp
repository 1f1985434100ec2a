/*
 * Checks how the machine description is put together: cleaning hardware names, reading the text of
 * system files and tools, running a tool under a time limit, and looking up the graphics card in
 * the background. The text functions take their input as arguments, so fixed samples can stand in
 * for a real machine. The GPU lookup is shared state, so the test that replaces it puts the
 * default back at the end.
 */
#include "Core/MachineSpec.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <csignal>

using HDS::Client::MachineSpec;
using namespace std::chrono_literals;

namespace {

TEST(MachineSpecNames, BrandsAndMarksAreRemoved)
{
    // Brands go in any letter case and even when glued to the next word, as in NVIDIAGeForce.
    // Names outside the rules, such as Apple's, stay whole.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Intel(R) Core(TM) i7-9750H CPU", "Core i7-9750H CPU"},
        {"Genuine Intel(R) CPU 0000", "CPU 0000"},
        {"Apple M1 Pro", "Apple M1 Pro"},
        {"AMD Ryzen™ 7 5800X", "Ryzen 7 5800X"},
        {"amd radeon pro 5500m", "radeon pro 5500m"},
        {"NVIDIAGeForce", "GeForce"},
        {"Intel UHD Graphics 630", "UHD Graphics 630"},
    };
    for (const auto& [in, out] : cases) {
        // RemoveBranding edits the string in place, so each case works on its own copy.
        QString s = QString::fromUtf8(in);
        MachineSpec::RemoveBranding(s);
        EXPECT_EQ(s, QString::fromUtf8(out)) << in;
    }
    const QByteArray profiler = "Graphics/Displays:\n    Chipset Model: Intel UHD Graphics 630\r\n"
                                "    chipset model: AMD Radeon Pro 5500M\n    Chipset Model: Intel UHD Graphics 630\n"
                                "    Chipset Model:   \n";
    // The label matches in any case, and blank values and repeats are dropped. Names keep the
    // order in which they first appear and are cleaned of brands.
    EXPECT_EQ(MachineSpec::CollectNames(profiler, QStringLiteral("Chipset Model:")),
              QStringLiteral("UHD Graphics 630, Radeon Pro 5500M"));
    EXPECT_EQ(MachineSpec::CollectNames("OpenGL renderer string: llvmpipe (LLVM 15.0.6, 256 bits)\n",
                                        QStringLiteral("OpenGL renderer string:")),
              QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
}

TEST(MachineSpecText, MemoryAndLinuxSources)
{
    EXPECT_EQ(MachineSpec::FormatGB(8589934592ULL), QStringLiteral("8 GB"));
    EXPECT_EQ(MachineSpec::FormatGB(17179869184ULL), QStringLiteral("16 GB"));
    // Sizes round up to the next whole 1024³ bytes: one byte above 16 GB already gives 17.
    EXPECT_EQ(MachineSpec::FormatGB(17179869185ULL), QStringLiteral("17 GB"));
    EXPECT_NE(MachineSpec::FormatGB(0), QStringLiteral("0 GB")); // falls back to the physical memory

    EXPECT_EQ(MachineSpec::MemFromMemInfo("MemTotal:       16318480 kB\nMemFree: 1 kB\n"), 16318480ULL * 1024);
    EXPECT_EQ(MachineSpec::MemFromMemInfo("nothing"), 0u);
    // The brand marks are still in place here, so this parser leaves the cleaning to a separate
    // step.
    EXPECT_EQ(MachineSpec::CpuFromCpuInfo("processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"),
              QStringLiteral("Intel(R) Xeon(R) CPU @ 2.20GHz"));
    EXPECT_EQ(MachineSpec::CpuFromCpuInfo("processor : 0\n"), std::nullopt);
    EXPECT_EQ(MachineSpec::OsFromOsRelease("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // Without PRETTY_NAME the text is built from NAME and VERSION_ID, and with neither it is plain
    // "Linux".
    EXPECT_EQ(MachineSpec::OsFromOsRelease("NAME=Arch\nVERSION_ID=1\n"), QStringLiteral("Arch 1"));
    EXPECT_EQ(MachineSpec::OsFromOsRelease(""), QStringLiteral("Linux"));

    // This machine: processor and memory are known, and the JSON has the four names.
    EXPECT_FALSE(MachineSpec::GetCPU().isEmpty());
    EXPECT_TRUE(MachineSpec::GetRAM().endsWith(QStringLiteral(" GB")));
    const QString json = MachineSpec::GetJsonSpecs();
    for (const char* k : {"\"os\"", "\"cpu\"", "\"gpu\"", "\"ram\""}) EXPECT_TRUE(json.contains(QLatin1String(k))) << k;
}

TEST(MachineSpecLookup, ASlowToolIsKilledAtTheBound)
{
    QElapsedTimer t;
    t.start();
    // The shell prints its own process id, and exec then replaces it with sleep under that same
    // id. The id read back below is therefore that of the process that has to be killed.
    const auto out = MachineSpec::RunBounded(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; echo partial; exec sleep 30")}, 300ms);
    // The limit leaves ample room above the 300 ms bound for a slow machine, yet stays well under
    // the 30 seconds of the sleep.
    EXPECT_LT(t.elapsed(), 10000);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->contains("partial"));
    const pid_t pid = out->split('\n').value(0).toInt();
    // An id of 0 would make the kill below address the test's own process group.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_NE(::kill(pid, 0), 0); // gone
    // A tool that cannot be started gives no value, unlike one that is stopped and still returns
    // its partial output.
    EXPECT_EQ(MachineSpec::RunBounded(QStringLiteral("/nonexistent/tool"), {}, 300ms), std::nullopt);
}

// A graphics tool that hangs keeps no caller waiting; its answer, once there,
// is kept and the tool runs once.
TEST(MachineSpecLookup, AHangingGraphicsToolBlocksNoCallerAndRunsOnce)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> runs{0};
    MachineSpec::SetGpuLookupForTesting([&] {
        ++runs;
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        return QStringLiteral("Test GPU");
    });
    EXPECT_EQ(MachineSpec::GetGPU(), QString());
    const auto spec = QJsonDocument::fromJson(MachineSpec::GetJsonSpecs().toUtf8()).object();
    // The default text would appear if the member were missing, so this proves that it is present
    // and empty.
    EXPECT_EQ(spec.value(QStringLiteral("gpu")).toString(QStringLiteral("absent")), QString());
    EXPECT_FALSE(spec.value(QStringLiteral("cpu")).toString().isEmpty());
    {
        // Setting the flag under the mutex keeps the waiting lookup from missing the change
        // between its check and its sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    auto lookup = MachineSpec::GpuLookup();
    lookup.waitForFinished();
    EXPECT_EQ(lookup.result(), QStringLiteral("Test GPU"));
    EXPECT_EQ(MachineSpec::GetGPU(), QStringLiteral("Test GPU"));
    EXPECT_EQ(runs, 1);
    // The lookup holds references to locals of this test, so it has to be taken out before they go
    // out of scope.
    MachineSpec::SetGpuLookupForTesting({});
}

} // namespace
