// Game controllers: forwarding options, rumble, the active list and the live
// test reports, which come from a reporting thread of the module's own.
#include "hds_core.h"

#include "CallLog.h"
#include "PushedState.h"
#include "hds_core_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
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

// One report as the callback receives it.
struct Report {
    int32_t id = 0;
    int32_t type = 0;
    uint16_t buttons = 0;
    int16_t lx = 0, ly = 0, rx = 0, ry = 0;
    uint8_t lt = 0, rt = 0;
};

// The reporting thread's own report number n (one every 10 ms): a button
// held for 250 ms each in turn, the sticks circling once in 2 s (the right
// one the other way round), the triggers ramping up in 2 s, and a move to the
// next listed controller every 4 s.
Report AutoReport(uint32_t n, const std::vector<NativeGamepadInfo>& pads)
{
    static constexpr uint16_t buttons[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                           0x0100, 0x0200, 0x1000, 0x2000, 0x4000, 0x8000};
    constexpr uint32_t perButton = 25, perTurn = 200, perPad = 400;
    Report r;
    if (!pads.empty()) {
        const auto& p = pads[(n / perPad) % pads.size()];
        r.id = p.id;
        r.type = p.type;
    }
    r.buttons = buttons[(n / perButton) % std::size(buttons)];
    const double angle = 2 * 3.14159265358979 * static_cast<double>(n % perTurn) / perTurn;
    const double reach = 30000;
    r.lx = static_cast<int16_t>(std::lround(std::cos(angle) * reach));
    r.ly = static_cast<int16_t>(std::lround(std::sin(angle) * reach));
    r.rx = static_cast<int16_t>(std::lround(std::cos(-angle) * reach));
    r.ry = static_cast<int16_t>(std::lround(std::sin(-angle) * reach));
    r.lt = static_cast<uint8_t>((n % perTurn) * 255 / (perTurn - 1));
    r.rt = static_cast<uint8_t>(255 - r.lt);
    return r;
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
        // Reports handed in and not delivered: their callers stop waiting.
        std::lock_guard lock(m_mutex);
        for (auto& [report, done] : m_queue) done.set_value(false);
        m_queue.clear();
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

    void SetAuto(bool on) { m_auto = on; }

    // Delivers one report on the reporting thread and waits for it.
    bool Deliver(const Report& report)
    {
        m_auto = false;
        std::future<bool> done;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable() || m_stop) return false;
            std::promise<bool> promise;
            done = promise.get_future();
            m_queue.emplace_back(report, std::move(promise));
        }
        m_wake.notify_all();
        return done.get();
    }

private:
    void Run(HdsGamepadTestCallback callback)
    {
        const auto send = [&](const Report& r) {
            callback(r.id, r.type, r.buttons, r.lx, r.ly, r.rx, r.ry, r.lt, r.rt);
            ++m_count;
        };
        auto next = std::chrono::steady_clock::now() + kReportInterval;
        for (uint32_t n = 0;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, next, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            if (!m_queue.empty()) {
                auto [report, done] = std::move(m_queue.front());
                m_queue.pop_front();
                lock.unlock();
                send(report);
                done.set_value(true);
                continue;
            }
            const auto pads = m_custom ? m_pads : defaultPads();
            lock.unlock();
            next += kReportInterval;
            if (m_auto) send(AutoReport(n++, pads));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = true;
    std::atomic<int32_t> m_count{0};
    std::atomic<bool> m_auto{true};
    bool m_custom = false;
    std::vector<NativeGamepadInfo> m_pads;
    std::deque<std::pair<Report, std::promise<bool>>> m_queue;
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
    core::UpdatePushed([&](core::PushedState& s) {
        s.gamepadEnabled = enabled != 0;
        s.gamepadSwapABXY = swapABXY != 0;
        s.gamepadRumble = rumbleAllowed != 0;
    });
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

extern "C" void CoreTest_SetGamepadAutoReports(uint8_t on) { Reporter::Instance().SetAuto(on != 0); }

extern "C" uint8_t CoreTest_GamepadReport(int32_t id, int32_t type, uint16_t buttons, int16_t thumbLX, int16_t thumbLY,
                                          int16_t thumbRX, int16_t thumbRY, uint8_t leftTrigger, uint8_t rightTrigger)
{
    Report r{id, type, buttons, thumbLX, thumbLY, thumbRX, thumbRY, leftTrigger, rightTrigger};
    return Reporter::Instance().Deliver(r) ? 1 : 0;
}
