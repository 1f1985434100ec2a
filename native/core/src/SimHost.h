#pragma once
// The simulated remote host behind the session entry points: one attempt or
// stream at a time, driven by the program's calls and by the test controls.

#include "hds_core.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <random>
#include <string>

namespace core {

class SimHost {
public:
    enum class State { Idle = 0, Attempting = 1, Connected = 2, Ended = 3 };

    static SimHost& Instance();

    // Session entry points.
    int32_t NewAttempt(const char* attemptId, ParsecCredentials* creds, int32_t decoderIndex, bool h265,
                       bool color444, bool hardwareFrame);
    void AddCandidate(const char* attemptId);
    void BeginP2P(const char* attemptId);
    int32_t GetStatus(ParsecStats* stats);
    bool PollEvent(ParsecClientEvent* event);
    void Disconnect();
    void SetVideo(int32_t decoderIndex, bool h265, bool color444, bool hardwareFrame);

    // User-data payloads: a key handed out with each user-data event of the
    // host, fetched once as a buffer of the library's own and freed by the
    // program. The returned buffer is NUL-terminated; a payload without text
    // gives a null buffer.
    void* GetBuffer(int32_t key, int32_t* size);
    // False for a pointer this library did not hand out (it is left alone).
    bool FreeBuffer(void* buffer);

    // The figures of the last status read of the running stream, for the
    // video view to draw; false while no stream runs or none was read yet.
    bool LastFigures(ParsecStats* stats);

    // A user-data message from the program. A new gateway (1044) is the
    // host's new line: the stream drops with status 18 after the gateway
    // delay, and later connections are greeted with the new text.
    void ProgramMessage(uint32_t id, const char* text);

    // Test controls.
    void Reset();
    // The figures of the following status reads; null brings back the waves.
    void SetFigures(const ParsecStats* stats);
    // How long after a gateway change the stream drops; negative: never.
    void SetGatewayDropDelay(int32_t ms);
    void SetNewAttemptResult(int32_t status);
    void PushStatus(int32_t status, int32_t count);
    void EndSession(int32_t status);
    void SetConnectionDelay(int32_t polls);
    void SetConnectionStatus(int32_t status);
    // Holds the poll that hands out the connection event until switched off.
    void HoldConnectionPoll(bool on);
    bool PollHeld();
    void QueueEvent(const ParsecClientEvent& event);
    // Queues a user-data message from the host; null text sends no payload.
    // Returns the buffer key it carries.
    int32_t QueueUserData(uint32_t id, const char* text);
    // Payloads delivered and not fetched, plus buffers fetched and not freed.
    int32_t OutstandingBuffers();
    State CurrentState();
    int32_t RemoteCandidateCount();
    int32_t BeginP2PCount();
    int32_t PendingEventCount();

    static ParsecClientEvent ConnectionEvent(int32_t state, int32_t status);

private:
    SimHost();

    struct Queued {
        ParsecClientEvent event;
        bool completesAttempt = false; // the host's own connection event
    };
    struct Forced {
        int32_t status;
        int32_t left;
    };

    bool IsCurrentAttempt(const char* attemptId) const;
    void QueueLocalCandidates();
    void MaybeQueueConnection();
    void FillStats(ParsecStats* stats);
    std::string RandomText(const char* alphabet, size_t length);
    void CloseAttempt();
    int32_t QueueUserDataLocked(uint32_t id, const char* text);
    void QueueHostGreeting();

    std::mutex _mutex;
    std::mt19937 _random;

    // The hold of the connection poll; apart from _mutex, so that the host
    // answers every other call while a poll waits.
    std::mutex _holdMutex;
    std::condition_variable _holdCv;
    bool _holdConnection = false;
    bool _pollHeld = false;

    // Controls; they outlive attempts until Reset.
    int32_t _newAttemptResult = PARSEC_OK;
    int32_t _connectionDelay = 0;
    int32_t _connectionStatus = PARSEC_OK;
    std::deque<Forced> _forced;

    // The open attempt or stream.
    State _state = State::Idle;
    int32_t _endStatus = PARSEC_OK;
    std::string _attemptId;
    std::chrono::steady_clock::time_point _attemptStart;
    int32_t _remoteCandidates = 0;
    int32_t _beginP2P = 0;
    int32_t _delayLeft = 0;
    bool _connectionQueued = false;
    std::deque<Queued> _events;

    // Video choices and the live-figure clock (one tick per status read).
    int32_t _decoderIndex = 0;
    bool _h265 = false;
    bool _color444 = false;
    bool _hardwareFrame = false;
    uint32_t _tick = 0;
    uint32_t _lossBurstLeft = 0;
    float _lossBurst = 0;
    ParsecStats _lastStats{};
    bool _haveStats = false;
    std::optional<ParsecStats> _fixedStats;

    // The host's line: its gateway text and a drop due after a change.
    std::string _gateway;
    int32_t _gatewayDropMs = 1000;
    std::optional<std::chrono::steady_clock::time_point> _dropAt;

    // User-data payloads by buffer key; the keys whose events were polled;
    // the buffers handed out and not yet freed (kept across Reset, so that a
    // late free is still honoured).
    std::map<int32_t, std::optional<std::string>> _payloads;
    std::set<int32_t> _deliveredKeys;
    std::set<void*> _handedOut;
    int32_t _nextKey = 1;
};

} // namespace core
