#pragma once
// The local service: the API with its event stream, signalling over WSS, the
// piping relay, two STUN responders and, when given a folder, an update host,
// all on 127.0.0.1, over one state.
// main() runs one; the tests run one in-process with short durations.

#include "EventHub.h"
#include "ServiceOptions.h"
#include "ServiceState.h"
#include "loopback/SignalServer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace HDS::Loopback {
class HttpServer;
class LocalCa;
class PipingRelay;
class StunServer;
} // namespace HDS::Loopback

namespace HDS::LocalService {

class LocalService {
public:
    explicit LocalService(ServiceOptions options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Locks the state folder, reads the state, makes or reads the CA and
    // starts every server. Throws std::runtime_error when another service
    // holds the folder, a port cannot be bound or the folder written.
    void Start();
    // Stops the servers and writes the state; harmless when not started.
    void Stop();

    uint16_t ApiPort() const;
    uint16_t SignalPort() const;
    uint16_t RelayPort() const;
    std::string ApiUrl() const;      // http://127.0.0.1:P
    std::string SignalHost() const;  // localhost:P
    std::string RelayUrl() const;    // http://127.0.0.1:P
    std::string StunServers() const; // 127.0.0.1:P,127.0.0.2:Q
    std::string CaFile() const;
    // The update host's address for config.ini's update_hosts
    // (http://127.0.0.1:P/update); empty without an update folder.
    std::string UpdateUrl() const;
    // A config.ini for the program, naming this service.
    std::string ClientConfig() const;

    ServiceState& State() { return *m_state; }
    EventHub& Events() { return m_events; }

private:
    void LockStateFolder();
    void UnlockStateFolder();
    void InstallApi();
    void InstallSignalling();
    void OnSignalText(const ServiceState::SignalTarget& target, Loopback::SignalServer::Peer& peer, const std::string& text);
    void InstallUpdateHost();
    void TickLoop();

    ServiceOptions m_options;
    EventHub m_events;
    std::unique_ptr<ServiceState> m_state;
    std::unique_ptr<Loopback::LocalCa> m_ca;
    std::unique_ptr<Loopback::HttpServer> m_api;
    std::unique_ptr<Loopback::SignalServer> m_signal;
    std::unique_ptr<Loopback::PipingRelay> m_relay;
    std::unique_ptr<Loopback::StunServer> m_stunA;
    std::unique_ptr<Loopback::StunServer> m_stunB;
    std::thread m_ticker;
    std::mutex m_tickMutex;
    std::condition_variable m_tickCv;
    std::atomic<bool> m_stopping{false};
    bool m_started = false;
    int m_lockFd = -1; // holds the state folder's lock
};

} // namespace HDS::LocalService
