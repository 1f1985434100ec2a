/*
 * Starts and stops the whole service around one ServiceState and one EventHub. Start locks the
 * state folder, loads the state, brings up the servers and last the ticker thread, which advances
 * the state and saves it at intervals. Stop undoes this from the ticker down, saves once more and
 * only then gives up the folder. The address methods report the ports of the running servers, and
 * ClientConfig joins them into settings for the program.
 */
#include "LocalService.h"

#include "ServiceLog.h"
#include "loopback/HttpServer.h"
#include "loopback/LocalCa.h"
#include "loopback/PipingRelay.h"
#include "loopback/SignalServer.h"
#include "loopback/StunServer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace HDS::LocalService {

LocalService::LocalService(ServiceOptions options) : m_options(std::move(options)) {}

LocalService::~LocalService()
{
    // Stop returns at once when Start threw halfway, so the lock is released separately here.
    // After a full Stop the second release does nothing.
    Stop();
    UnlockStateFolder();
}

void LocalService::LockStateFolder()
{
    // One service per state folder: two would each write their own state
    // over the other's. The lock goes with the process, however it ends.
    const std::string path = m_options.stateDir + "/service.lock";
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor and with
    // it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK is how LOCK_NB reports a lock held elsewhere; other errors get their own
        // message.
        if (error == EWOULDBLOCK)
            throw std::runtime_error("another hds-local-service is already using the state folder " + m_options.stateDir);
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
    }
    m_lockFd = fd;
}

void LocalService::UnlockStateFolder()
{
    if (m_lockFd < 0) return;
    ::close(m_lockFd);
    // Marks the lock as released, so a repeated call cannot close a descriptor number that has
    // since been reused.
    m_lockFd = -1;
}

void LocalService::Start()
{
    std::filesystem::create_directories(m_options.stateDir);
    // The folder must exist first, as the lock file lives in it. The log and the state come after
    // the lock, so a second service fails before touching either.
    LockStateFolder();
    ServiceLog::Open(m_options.stateDir + "/service.log");
    ServiceState::Durations d;
    d.queue = m_options.queue;
    d.boot = m_options.boot;
    d.billingTick = m_options.billingTick;
    d.broadcastDelay = m_options.broadcastDelay;
    d.cookieIdle = m_options.cookieIdle;
    d.hashIterations = m_options.hashIterations;
    m_state = std::make_unique<ServiceState>(m_options.stateDir + "/state.json", d, m_events);
    const std::string loaded = m_state->Load();
    // The word "damaged" in Load's message decides the log level, so rewording that message there
    // changes what is logged as a warning.
    if (loaded.find("damaged") != std::string::npos) ServiceLog::Warn(loaded);
    else ServiceLog::Info(loaded);
    // Not caught here, unlike in TickLoop: a failed write ends Start before any server is up.
    m_state->SaveIfDirty();

    m_ca = Loopback::LocalCa::OpenOrCreate(m_options.stateDir + "/ca");
    m_api = std::make_unique<Loopback::HttpServer>(m_options.apiPort);
    m_api->SetRecordRequests(false);
    m_api->SetLimits({m_options.headerLimit, m_options.bodyLimit, m_options.idleLimit, m_options.writeLimit});
    m_api->SetMaxConnections(m_options.maxConnections);
    InstallApi();
    InstallUpdateHost();
    m_signal = std::make_unique<Loopback::SignalServer>(m_ca->Issue({"localhost"}, {"127.0.0.1"}), m_options.signalPort);
    m_signal->SetLimits({m_options.headerLimit, m_options.idleLimit, m_options.maxConnections});
    InstallSignalling();
    m_relay = std::make_unique<Loopback::PipingRelay>(m_options.relayPort);
    m_relay->SetRecordPosted(false);
    m_relay->SetLimits({m_options.headerLimit, m_options.idleLimit, m_options.relayWait});
    m_relay->SetMaxConnections(m_options.maxConnections);
    // Two responders on two addresses: the NAT test asks two servers and
    // compares what they saw.
    m_stunA = std::make_unique<Loopback::StunServer>(Loopback::StunServer::Behaviour::Cone, QStringLiteral("127.0.0.1"),
                                                     std::chrono::milliseconds(0), m_options.stunPort);
    m_stunB = std::make_unique<Loopback::StunServer>(Loopback::StunServer::Behaviour::Cone, QStringLiteral("127.0.0.2"));
    // Set only once every server exists, because Stop uses m_api, m_relay and m_state without
    // checking them for null.
    m_started = true;
    m_ticker = std::thread([this] { TickLoop(); });
    ServiceLog::Info("API " + ApiUrl() + ", signalling wss://" + SignalHost() + ", relay " + RelayUrl() + ", STUN "
                     + StunServers() + ", CA " + CaFile()
                     + (m_options.updateDir.empty() ? std::string() : ", updates " + UpdateUrl()));
}

void LocalService::Stop()
{
    // The exchange lets a single caller through, even if two threads call Stop together.
    if (!m_started || m_stopping.exchange(true)) return;
    {
        // Taken and released empty on purpose: the ticker has then either not yet tested
        // m_stopping and will see it set, or is already waiting and gets the notify. Without this
        // the wake could fall between its test and its wait and be lost for a period.
        std::lock_guard lock(m_tickMutex);
    }
    m_tickCv.notify_all();
    if (m_ticker.joinable()) m_ticker.join();
    // Streams blocked in WaitAfter return now instead of sitting out their wait while the API
    // server stops.
    m_events.WakeAll();
    m_api->Stop();
    m_signal.reset();
    m_relay->Stop();
    m_stunA.reset();
    m_stunB.reset();
    // With the ticker joined and the servers down, this save takes in the last changes. A failure
    // is only logged, so the log is still closed and the folder unlocked.
    try {
        m_state->SaveIfDirty();
    } catch (const std::exception& e) {
        ServiceLog::Warn(std::string("Could not write the state: ") + e.what());
    }
    ServiceLog::Info("Stopped");
    ServiceLog::Close();
    UnlockStateFolder();
}

void LocalService::TickLoop()
{
    using namespace std::chrono;
    // A quarter of the billing tick, held between 10 and 250 ms: a tick of 100 ms gives 25 ms, one
    // of 20 ms gives 10 and one of a minute gives 250.
    const auto period = std::clamp<milliseconds>(m_options.billingTick / 4, milliseconds(10), milliseconds(250));
    auto lastSave = steady_clock::now();
    std::unique_lock lock(m_tickMutex);
    while (!m_stopping) {
        m_tickCv.wait_for(lock, period, [this] { return m_stopping.load(); });
        if (m_stopping) break;
        // Runs with m_tickMutex held, so Stop waits for a tick or save in progress before it goes
        // on.
        m_state->Tick();
        if (steady_clock::now() - lastSave >= milliseconds(200)) {
            // Set before the attempt, so a failing save is tried again after another 200 ms and
            // not on every pass.
            lastSave = steady_clock::now();
            try {
                // An exception that left this thread would end the process, so a failed write
                // becomes a warning.
                m_state->SaveIfDirty();
            } catch (const std::exception& e) {
                ServiceLog::Warn(std::string("Could not write the state: ") + e.what());
            }
        }
    }
}

// Each port is asked of its server and is 0 while that server does not exist.
uint16_t LocalService::ApiPort() const { return m_api ? m_api->Port() : 0; }
uint16_t LocalService::SignalPort() const { return m_signal ? m_signal->Port() : 0; }
uint16_t LocalService::RelayPort() const { return m_relay ? m_relay->Port() : 0; }
std::string LocalService::ApiUrl() const { return "http://127.0.0.1:" + std::to_string(ApiPort()); }
std::string LocalService::SignalHost() const { return "localhost:" + std::to_string(SignalPort()); }
std::string LocalService::RelayUrl() const { return "http://127.0.0.1:" + std::to_string(RelayPort()); }
std::string LocalService::CaFile() const { return m_ca ? m_ca->CertFile() : std::string(); }

std::string LocalService::StunServers() const
{
    // Gives nothing unless both responders exist, since the NAT test needs the pair.
    if (!m_stunA || !m_stunB) return {};
    return "127.0.0.1:" + std::to_string(m_stunA->Port()) + ",127.0.0.2:" + std::to_string(m_stunB->Port());
}

std::string LocalService::UpdateUrl() const
{
    return m_options.updateDir.empty() ? std::string() : ApiUrl() + "/update";
}

// Meant for the time between Start and Stop; outside it the signalling port reads 0 and
// stun_servers is empty.
std::string LocalService::ClientConfig() const
{
    // With an update host the program checks it at each start; without one
    // it checks nothing.
    const std::string update = m_options.updateDir.empty() ? std::string("no_update=true\n")
                                                            : "update_hosts=" + UpdateUrl() + "\n";
    return "# Written by hds-local-service: the program talks to the local service.\n"
           "server=" + ApiUrl() + "\n"
           "signal=" + SignalHost() + "\n"
           "relay_host=" + RelayUrl() + "\n"
           "ping_host=127.0.0.1\n"
           "stun_servers=" + StunServers() + "\n"
           + update;
}

} // namespace HDS::LocalService
