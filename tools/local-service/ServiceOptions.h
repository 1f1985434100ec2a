#pragma once
// The local service's command line: where it keeps its state, which ports it
// listens on (0: chosen by the system) and how long its simulated waits last.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HDS::LocalService {

struct ServiceOptions {
    std::string stateDir;
    std::string address = "127.0.0.1";
    uint16_t apiPort = 0;
    uint16_t signalPort = 0;
    uint16_t relayPort = 0;
    uint16_t stunPort = 0;
    // How long a rental waits in the queue, how long a machine takes to boot,
    // the real time of one billed minute, and how soon after sign-in the
    // welcome broadcast comes.
    std::chrono::milliseconds queue{10'000};
    std::chrono::milliseconds boot{20'000};
    std::chrono::milliseconds billingTick{60'000};
    std::chrono::milliseconds broadcastDelay{4'000};
    // An idle sign-in session (no request at all) ends after this long.
    std::chrono::milliseconds cookieIdle{120'000};
    // PBKDF2 rounds for new password hashes (existing hashes keep theirs).
    int hashIterations = 120'000;
    // Limits of every connection: a request's header and body, a kept-alive
    // connection waiting for its next request (and an open signalling
    // connection without a frame), a reply's piece, a relay sender or
    // receiver waiting for its other end; connections served at once by
    // each server.
    std::chrono::milliseconds headerLimit{10'000};
    std::chrono::milliseconds bodyLimit{30'000};
    std::chrono::milliseconds idleLimit{60'000};
    std::chrono::milliseconds writeLimit{30'000};
    std::chrono::milliseconds relayWait{120'000};
    size_t maxConnections = 1000;
    // Where to write a config.ini for the program that names this service.
    std::string clientConfig;
    // A folder whose update package and manifest the service serves as an
    // update host (at /update/NAME); empty: no update host.
    std::string updateDir;

    static constexpr const char* Usage =
        "usage: hds-local-service --state DIR [--address 127.0.0.1] [--api-port N] [--signal-port N]\n"
        "                         [--relay-port N] [--stun-port N] [--queue DUR] [--boot DUR] [--tick DUR]\n"
        "                         [--broadcast-delay DUR] [--hash-iterations N] [--client-config FILE]\n"
        "                         [--update-dir DIR] [--idle-limit DUR] [--relay-wait DUR] [--max-connections N]\n"
        "  DUR is a number with ms, s or m (10s, 250ms, 1m). Ports default to ones the system chooses.\n"
        "  --update-dir serves the files of DIR (an update package and its manifest) as an update host.\n";

    // Parsed options, or the reason they are refused.
    struct Parsed;
    static Parsed Parse(const std::vector<std::string>& args);
    static std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text);
};

struct ServiceOptions::Parsed {
    std::optional<ServiceOptions> options;
    std::string error;
};

} // namespace HDS::LocalService
