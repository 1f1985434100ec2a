#pragma once
// Everything the service knows: accounts (with salted password hashes),
// sign-in cookies, the rental queue and sessions, balances. Accounts and
// sessions persist in one JSON file, replaced atomically; a damaged file is
// set aside and the service starts clean. Every member is guarded by one
// mutex, so the HTTP threads, the signalling thread and the ticker share it.

#include "EventHub.h"
#include "PasswordHash.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace HDS::LocalService {

struct Account {
    int32_t id = 0;
    std::string username;
    std::string email;
    std::string name;
    std::string phone;
    std::string avatarUrl;
    PasswordHash password;
    double balance = 0;
    int32_t premium = 0;
    std::string paymentRef;
    // Not kept across restarts.
    int failedSignIns = 0;
    int64_t lockedUntilMs = 0;
};

struct RentalSession {
    int32_t id = 0;
    int32_t accountId = 0;
    int32_t typeId = 0;
    std::string name;
    int64_t createdMs = 0;
    int64_t bootStartMs = 0;
    int64_t billedUntilMs = 0; // 0 until the machine first became ready
    int64_t minutes = 0;       // rental minutes billed
    double totalCost = 0;
    bool closed = false;
    int64_t closedMs = 0;
    std::string closedReason;
    bool insufBalance = false;
    bool stayAwake = false;
    bool connected = false;
    bool alerted = false;
    int64_t updatedMs = 0;
    std::string peerId;        // the host's peer identifier in the signalling
    std::string signalSession; // the session identifier of the signalling
};

struct QueueEntry {
    std::string token;
    int32_t accountId = 0;
    int32_t typeId = 0;
    int64_t joinedMs = 0;
    int32_t firstPosition = 0;
    int32_t sessionId = 0; // set once the queue has made the session
};

class ServiceState {
public:
    struct Durations {
        std::chrono::milliseconds queue{10'000};
        std::chrono::milliseconds boot{20'000};
        std::chrono::milliseconds billingTick{60'000};
        std::chrono::milliseconds broadcastDelay{4'000};
        std::chrono::milliseconds cookieIdle{120'000};
        int hashIterations = PasswordHash::DefaultIterations;
    };
    struct DefaultAccount {
        const char* username;
        const char* password;
        const char* note;
    };
    // The accounts made on first start (their passwords are in the README).
    static const std::vector<DefaultAccount>& DefaultAccounts();

    ServiceState(std::string stateFile, Durations durations, EventHub& events);

    // Reads the state file; a missing file gives the default accounts, a
    // damaged one is renamed and the defaults are used. Returns a line for
    // the log saying what happened.
    std::string Load();
    // Writes the file if anything changed since the last write. Throws on a
    // failed write (the old file stays as it was).
    void SaveIfDirty();

    static int64_t NowMs();

    // ---- sign-in cookies
    enum class SignInOutcome { Ok, BadCredentials, Locked };
    struct SignInResult {
        SignInOutcome outcome = SignInOutcome::BadCredentials;
        std::string cookie;
        nlohmann::json reply;
        std::string username;
    };
    SignInResult SignIn(const std::string& user, const std::string& password);
    // The account of a valid cookie (its idle time starts again), or 0.
    int32_t Authenticate(const std::string& cookie);
    bool CookieValid(const std::string& cookie);
    // The number of the last event before the cookie's sign-in: a stream opened
    // with it gets everything since, even an event sent before it connected.
    uint64_t CookieEventStart(const std::string& cookie);
    void SignOut(const std::string& cookie);

    // ---- accounts
    struct Outcome {
        int status = 200;
        nlohmann::json body;
    };
    Outcome Register(const nlohmann::json& payload);
    // The e-mail of a reset request, or empty when no account has it.
    std::optional<std::string> AccountNameByEmail(const std::string& email);
    double Balance(int32_t account);
    std::string PaymentRef(int32_t account);
    int32_t Premium(int32_t account);
    nlohmann::json AccountJson(int32_t account);

    // ---- queue and sessions
    Outcome Join(int32_t account, const nlohmann::json& payload);
    Outcome Poll(int32_t account, const std::string& token);
    Outcome Cancel(int32_t account, const std::string& token);
    // The current (not removed) session, as JSON; null when there is none.
    nlohmann::json SessionJson(int32_t account, bool withConnection);
    Outcome Close(int32_t account);
    Outcome Remove(int32_t account);
    Outcome Reboot(int32_t account);
    Outcome Config(int32_t account, const nlohmann::json& payload);

    // ---- signalling
    struct SignalTarget {
        int32_t sessionId = 0;
        int32_t accountId = 0;
        std::string peerId;
    };
    // The open, ready session whose signalling identifier this is.
    std::optional<SignalTarget> FindSignalSession(const std::string& signalSession);
    void SetConnected(int32_t sessionId, bool connected);

    // Advances billing, ends sessions out of balance or time, sends due
    // broadcasts and drops idle cookies.
    void Tick();

    // Scrambles a connection identifier the way the program unscrambles it.
    static std::string EncodeSecret(const std::string& plain);

private:
    struct Cookie {
        int32_t accountId = 0;
        int64_t lastSeenMs = 0;
        uint64_t eventStart = 0;
    };
    struct PendingBroadcast {
        int32_t accountId = 0;
        int64_t dueMs = 0;
    };

    Account* FindAccount(int32_t id);
    Account* FindAccountByLogin(const std::string& login);
    RentalSession* CurrentSession(int32_t account);
    nlohmann::json BuildSessionJson(const RentalSession& s, bool withConnection, int64_t now) const;
    int StatusOf(const RentalSession& s, int64_t now, bool* connectable, int64_t* phaseStart) const;
    nlohmann::json UsageJson(const RentalSession& s, double balance) const;
    int32_t CreateSession(int32_t account, int32_t typeId, int64_t now);
    void CloseLocked(RentalSession& s, const std::string& reason, int64_t now);
    void PublishBalance(const Account& a);
    void MakeDefaults();
    nlohmann::json ToJson() const;
    void FromJson(const nlohmann::json& j);

    std::string m_file;
    Durations m_durations;
    EventHub& m_events;
    std::mutex m_mutex;
    bool m_dirty = false;
    int32_t m_nextAccountId = 10001;
    int32_t m_nextSessionId = 5001;
    std::vector<Account> m_accounts;
    std::vector<RentalSession> m_sessions;
    std::map<std::string, Cookie> m_cookies;
    std::map<std::string, QueueEntry> m_queue;
    std::vector<PendingBroadcast> m_broadcasts;
};

} // namespace HDS::LocalService
