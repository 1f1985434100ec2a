// Game controllers: forwarding options, rumble, the active list and the live
// test reports, which come from a reporting thread of the module's own.
#include "hds_core.h"

#include "CallLog.h"
#include "hds_core_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Pause between two test reports of the reporting thread.
constexpr auto kReportInterval = std::chrono::milliseconds(10);

NativeGamepadInfo pad(int32_t id, uint16_t vid, uint16_t pid, int32_t type, const char* name)
{
    NativeGamepadInfo p{};
    p.id = id;
    p.vid = vid;
    p.pid = pid;
    p.type = type;
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// The controllers plugged in unless a test says otherwise.
std::vector<NativeGamepadInfo> defaultPads()
{
    return {pad(1, 0x054C, 0x0CE6, GAMEPAD_DEVICE_PS5, "DualSense Wireless Controller"),
            pad(2, 0x045E, 0x02EA, GAMEPAD_DEVICE_XBOXW, "Xbox Wireless Controller")};
}

class Reporter {
public:
    static Reporter& Instance()
    {
        static Reporter r;
        return r;
    }

    ~Reporter() { Stop(); }

    // Starts reporting to callback, or stops for null. Returns once an old
    // reporting thread has ended, so no report follows a stop.
    void Set(HdsGamepadTestCallback callback)
    {
        for (;;) {
            Stop();
            if (!callback) return;
            std::lock_guard lock(m_mutex);
            // Another caller started a thread in between: stop that one too.
            if (m_thread.joinable()) continue;
            m_stop = false;
            m_thread = std::thread([this, callback] { Run(callback); });
            return;
        }
    }

    void Stop()
    {
        std::thread old;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            old = std::move(m_thread);
        }
        m_wake.notify_all();
        if (!old.joinable()) return;
        // A callback that stops its own reports cannot wait for itself.
        if (old.get_id() == std::this_thread::get_id()) old.detach();
        else old.join();
    }

    bool Running()
    {
        std::lock_guard lock(m_mutex);
        return m_thread.joinable() && !m_stop;
    }

    int32_t Count() const { return m_count; }

    std::vector<NativeGamepadInfo> Pads()
    {
        std::lock_guard lock(m_mutex);
        return m_custom ? m_pads : defaultPads();
    }

    void SetPads(const NativeGamepadInfo* pads, int32_t count)
    {
        std::lock_guard lock(m_mutex);
        m_custom = count >= 0;
        m_pads.assign(pads, pads + (pads && count > 0 ? count : 0));
    }

private:
    // Reports the first pad with a changing state: a walking button, sticks
    // turning round, triggers ramping.
    void Run(HdsGamepadTestCallback callback)
    {
        const auto pads = Pads();
        const int32_t id = pads.empty() ? 0 : pads.front().id;
        const int32_t type = pads.empty() ? GAMEPAD_DEVICE_DEFAULT : pads.front().type;
        static constexpr uint16_t buttons[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                               0x0100, 0x0200, 0x0400, 0x1000, 0x2000, 0x4000, 0x8000};
        for (uint32_t n = 0;; ++n) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_for(lock, kReportInterval, [this] { return m_stop; })) return;
            }
            const auto axis = static_cast<int16_t>((n * 4099u) & 0xFFFF);
            callback(id, type, buttons[n % std::size(buttons)], axis, static_cast<int16_t>(-axis - 1),
                     static_cast<int16_t>(axis / 2), static_cast<int16_t>(-(axis / 2)), static_cast<uint8_t>(n * 17),
                     static_cast<uint8_t>(255 - (n * 17) % 256));
            ++m_count;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = true;
    std::atomic<int32_t> m_count{0};
    bool m_custom = false;
    std::vector<NativeGamepadInfo> m_pads;
};

std::atomic<int32_t> g_initCount{0};

} // namespace

extern "C" void Gamepad_Init(void)
{
    core::LogCall("Gamepad_Init");
    ++g_initCount;
}

extern "C" void Gamepad_Uninit(void)
{
    core::LogCall("Gamepad_Uninit");
    Reporter::Instance().Stop();
}

extern "C" void Gamepad_SetConfig(uint8_t enabled, uint8_t swapABXY, uint8_t rumbleAllowed)
{
    core::LogCallArgs("Gamepad_SetConfig", enabled, swapABXY, rumbleAllowed);
}

extern "C" void Gamepad_Rumble(int32_t id, uint8_t low, uint8_t high) { core::LogCallArgs("Gamepad_Rumble", id, low, high); }

extern "C" void Gamepad_SetTestCallback(HdsGamepadTestCallback callback)
{
    core::LogCallArgs("Gamepad_SetTestCallback", callback);
    Reporter::Instance().Set(callback);
}

extern "C" int32_t Gamepad_GetActive(NativeGamepadInfo* pads, int32_t maxCount)
{
    core::LogCallArgs("Gamepad_GetActive", maxCount);
    if (!pads || maxCount <= 0) return 0;
    const auto active = Reporter::Instance().Pads();
    const auto n = static_cast<int32_t>(std::min<size_t>(active.size(), static_cast<size_t>(maxCount)));
    std::copy_n(active.begin(), n, pads);
    return n;
}

extern "C" void CoreTest_SetGamepads(const NativeGamepadInfo* pads, int32_t count)
{
    Reporter::Instance().SetPads(pads, count);
}

extern "C" int32_t CoreTest_GamepadInitCount(void) { return g_initCount; }

extern "C" uint8_t CoreTest_GamepadReporting(void) { return Reporter::Instance().Running() ? 1 : 0; }

extern "C" int32_t CoreTest_GamepadReportCount(void) { return Reporter::Instance().Count(); }
