/*
 * Plays the remote host inside the process, so that session calls get answers without a network.
 * NewAttempt drops what was open and queues the local candidates; once a remote candidate and a
 * begin call have come in, polling an empty queue produces the connection event. Handing out that
 * event, not queueing it, makes the session connected and queues the greeting messages. Message
 * payloads wait under a key until GetBuffer turns them into heap buffers that FreeBuffer releases.
 * Session state is guarded by _mutex, while holding back a poll uses a separate mutex so that
 * other calls go on meanwhile.
 */
#include "SimHost.h"

#include "hds_core_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace core {
namespace {

// What the host's local network looks like from the client.
constexpr const char* kLanAddress = "192.168.1.23";
constexpr uint16_t kLanPort = 50734;
constexpr const char* kPublicAddress = "203.0.113.87";
constexpr uint16_t kPublicPort = 61402;

// The stream the simulated host sends once connected.
constexpr int32_t kStreamWidth = 1920;
constexpr int32_t kStreamHeight = 1080;
constexpr float kStreamFps = 60.0f;

constexpr const char* kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kUpperHex = "0123456789ABCDEF";

// Cuts text that is too long and still terminates it: a field of 8 keeps at most 7 bytes.
template <size_t N> void CopyText(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

ParsecClientEvent CandidateEvent(const char* ip, uint16_t port, bool lan, bool fromStun, bool sync)
{
    ParsecClientEvent event{};
    event.type = CLIENT_EVENT_CANDIDATE;
    event.candidate.port = port;
    CopyText(event.candidate.ip, ip);
    event.candidate.lan = lan;
    event.candidate.fromStun = fromStun;
    event.candidate.sync = sync;
    return event;
}

// An index other than 0 or 1, negative ones included, falls to the last name, so the result is
// never null.
const char* DecoderName(int32_t index)
{
    switch (index) {
    case 0: return "VideoToolbox";
    case 1: return "FFmpeg";
    default: return "Software";
    }
}

// CoreTest_HostState hands the enum out as a plain number; these stop the build if the two sets of
// values drift apart.
static_assert(static_cast<int>(SimHost::State::Idle) == CORE_TEST_HOST_IDLE);
static_assert(static_cast<int>(SimHost::State::Attempting) == CORE_TEST_HOST_ATTEMPTING);
static_assert(static_cast<int>(SimHost::State::Connected) == CORE_TEST_HOST_CONNECTED);
static_assert(static_cast<int>(SimHost::State::Ended) == CORE_TEST_HOST_ENDED);

} // namespace

SimHost& SimHost::Instance()
{
    static SimHost host;
    return host;
}

SimHost::SimHost() : _random(std::random_device{}()), _gateway(HDS_CORE_TEST_HOST_GATEWAY) {}

// The alphabet must not be empty, because size - 1 would wrap round. The generator is shared
// state, so callers hold _mutex.
std::string SimHost::RandomText(const char* alphabet, size_t length)
{
    const size_t size = std::strlen(alphabet);
    std::uniform_int_distribution<size_t> pick(0, size - 1);
    std::string out(length, ' ');
    for (auto& c : out) c = alphabet[pick(_random)];
    return out;
}

// Expects _mutex to be held. A null id matches nothing, even an attempt that was itself started
// with null and is stored as an empty id.
bool SimHost::IsCurrentAttempt(const char* attemptId) const
{
    return (_state == State::Attempting || _state == State::Connected) && attemptId && _attemptId == attemptId;
}

// Expects _mutex to be held. Clears what belongs to one attempt and leaves the scripted settings,
// such as the connection delay and the forced statuses, for the next one.
void SimHost::CloseAttempt()
{
    // Payloads of events never polled go with the queue: the library frees
    // them itself. Delivered ones stay until the program fetches them.
    for (const Queued& q : _events) {
        if (q.event.type == CLIENT_EVENT_USER_DATA && !_deliveredKeys.count(q.event.userData.key))
            _payloads.erase(q.event.userData.key);
    }
    _state = State::Idle;
    _endStatus = PARSEC_OK;
    _attemptId.clear();
    _remoteCandidates = 0;
    _beginP2P = 0;
    _delayLeft = 0;
    _connectionQueued = false;
    _events.clear();
    _haveStats = false;
    _dropAt.reset();
}

int32_t SimHost::NewAttempt(const char* attemptId, ParsecCredentials* creds, int32_t decoderIndex, bool h265,
                            bool color444, bool hardwareFrame)
{
    std::lock_guard lock(_mutex);
    // A new attempt replaces whatever was open.
    CloseAttempt();
    // Cleared before the result is looked at, so a refused attempt leaves zeros and not the
    // caller's old credentials.
    if (creds) std::memset(creds, 0, sizeof *creds);
    // Only a negative result refuses the attempt. Ended, unlike Idle, lets GetStatus go on
    // reporting this code until the next attempt or a disconnect.
    if (_newAttemptResult < 0) {
        _state = State::Ended;
        _endStatus = _newAttemptResult;
        return _newAttemptResult;
    }

    _state = State::Attempting;
    _attemptId = attemptId ? attemptId : "";
    _attemptStart = std::chrono::steady_clock::now();
    _delayLeft = _connectionDelay;
    _decoderIndex = decoderIndex;
    _h265 = h265;
    _color444 = color444;
    _hardwareFrame = hardwareFrame;

    if (creds) {
        CopyText(creds->ufrag, RandomText(kAlnum, 8));
        CopyText(creds->pwd, RandomText(kAlnum, 24));
        std::string fingerprint = "sha-256 ";
        // 32 pairs of hex digits joined by 31 colons after the 8-character prefix make 103
        // characters. The digits are random and belong to no certificate.
        for (int i = 0; i < 32; ++i) {
            if (i) fingerprint += ':';
            fingerprint += RandomText(kUpperHex, 2);
        }
        CopyText(creds->fingerprint, fingerprint);
        // 64 hex digits spell 32 bytes, the length of a 256-bit key.
        CopyText(creds->aes256, RandomText(kHex, 64));
    }
    QueueLocalCandidates();
    return _newAttemptResult;
}

void SimHost::QueueLocalCandidates()
{
    // The host candidate on the LAN, then the one STUN found.
    _events.push_back({CandidateEvent(kLanAddress, kLanPort, true, false, false)});
    _events.push_back({CandidateEvent(kPublicAddress, kPublicPort, false, true, true)});
}

void SimHost::AddCandidate(const char* attemptId)
{
    std::lock_guard lock(_mutex);
    // IsCurrentAttempt also accepts a connected session, so the extra state test is what keeps
    // late candidates out of the count.
    if (_state == State::Attempting && IsCurrentAttempt(attemptId)) ++_remoteCandidates;
}

void SimHost::BeginP2P(const char* attemptId)
{
    std::lock_guard lock(_mutex);
    if (_state == State::Attempting && IsCurrentAttempt(attemptId)) ++_beginP2P;
}

// Called by PollEvent with _mutex held, and only when the queue is empty, so the local candidates
// always go out before the connection event.
void SimHost::MaybeQueueConnection()
{
    if (_state != State::Attempting || _connectionQueued || _beginP2P == 0 || _remoteCandidates == 0) return;
    if (_delayLeft < 0) return; // withheld
    // The delay is counted in polls that find nothing else to deliver: with a delay of 2, two such
    // polls return nothing and the third gets the event.
    if (_delayLeft > 0) {
        --_delayLeft;
        return;
    }
    ParsecClientEvent event = ConnectionEvent(CLIENT_P2P_COMPLETE, _connectionStatus);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _attemptStart);
    event.connection.duration = static_cast<uint32_t>(took.count());
    CopyText(event.connection.attemptID, _attemptId);
    // The flag, not the event type, is what makes PollEvent change the state on delivery.
    _events.push_back({event, true});
    _connectionQueued = true;
}

bool SimHost::PollEvent(ParsecClientEvent* event)
{
    if (!event) return false;
    bool connects = false;
    {
        std::lock_guard lock(_mutex);
        if (_events.empty()) MaybeQueueConnection();
        if (_events.empty()) return false;

        const Queued next = _events.front();
        _events.pop_front();
        *event = next.event;
        // Marks the payload as the program's to fetch, so CloseAttempt keeps it even if the
        // session ends before GetBuffer is called.
        if (next.event.type == CLIENT_EVENT_USER_DATA && _payloads.count(next.event.userData.key))
            _deliveredKeys.insert(next.event.userData.key);
        if (next.completesAttempt) {
            // Until this poll GetStatus still answers "connecting". The state becomes Connected
            // even when the scripted connection status is an error, which GetStatus then returns.
            _state = State::Connected;
            QueueHostGreeting();
            connects = true;
        }
    }
    if (connects) {
        // Waits only after _mutex is released; otherwise GetStatus or Disconnect on another thread
        // would block for as long as the poll is held. The event is already filled in and the
        // state already changed by now.
        std::unique_lock hold(_holdMutex);
        if (_holdConnection) {
            _pollHeld = true;
            _holdCv.notify_all();
            _holdCv.wait(hold, [&] { return !_holdConnection; });
            _pollHeld = false;
        }
    }
    return true;
}

void SimHost::HoldConnectionPoll(bool on)
{
    std::lock_guard hold(_holdMutex);
    _holdConnection = on;
    _holdCv.notify_all();
}

bool SimHost::PollHeld()
{
    std::lock_guard hold(_holdMutex);
    return _pollHeld;
}

int32_t SimHost::GetStatus(ParsecStats* stats)
{
    std::lock_guard lock(_mutex);
    if (stats) std::memset(stats, 0, sizeof *stats);

    // No timer runs: the drop takes effect at the first status read after its time, and until then
    // CurrentState still says Connected.
    if (_dropAt && _state == State::Connected && std::chrono::steady_clock::now() >= *_dropAt) {
        // The line changed under the stream.
        _dropAt.reset();
        _state = State::Ended;
        _endStatus = 18;
    }
    int32_t status = PARSEC_NOT_RUNNING;
    switch (_state) {
    case State::Idle: status = PARSEC_NOT_RUNNING; break;
    case State::Attempting: status = PARSEC_CONNECTING; break;
    case State::Connected: status = _connectionStatus; break;
    case State::Ended: status = _endStatus; break;
    }
    // A forced status covers the real one without changing the state. An entry with a count of 2
    // answers two reads and is then removed.
    if (!_forced.empty()) {
        status = _forced.front().status;
        if (--_forced.front().left <= 0) _forced.pop_front();
    }
    // A forced error leaves the figures zeroed although the stream is up, and a forced OK outside
    // a connection yields no figures either.
    if (status == PARSEC_OK && _state == State::Connected) FillStats(stats);
    return status;
}

void SimHost::FillStats(ParsecStats* stats)
{
    if (!stats) return;
    // Fixed figures are returned as they are and do not move the wave counter on.
    if (_fixedStats) {
        *stats = *_fixedStats;
        _lastStats = *stats;
        _haveStats = true;
        return;
    }
    // Slow waves with a little noise: every read differs, always in range.
    const double t = ++_tick;
    // The waves advance by one step per read, not with time, so the polling rate sets how fast
    // they move.
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    CopyText(stats->decoderName, DecoderName(_decoderIndex));
    stats->resolutionX = kStreamWidth;
    stats->resolutionY = kStreamHeight;
    // Stays between 58.45 and 60.05: the sine takes off up to 1.5 and the noise moves it by 0.05
    // either way.
    stats->fps = kStreamFps - 1.5f * static_cast<float>(std::fabs(std::sin(t * 0.7))) + noise(_random);
    stats->encode = 3.0f + 1.2f * static_cast<float>(std::sin(t * 0.9)) + noise(_random);
    stats->decode = 1.8f + 0.6f * static_cast<float>(std::sin(t * 1.3)) + noise(_random);
    // Noise times ten is half a unit either way, so this ranges from 8.5 to 19.5.
    stats->network = 14.0f + 5.0f * static_cast<float>(std::sin(t * 0.5)) + 10.0f * noise(_random);
    stats->bitrate = 25.0f + 4.0f * static_cast<float>(std::sin(t * 0.3)) + 10.0f * noise(_random);
    // Loss over the last 30 s (a fraction) as a good line shows it: a few
    // tenths of a percent, and now and then (about one read in 300) a burst
    // of one to three percent that lasts a few reads.
    if (_lossBurstLeft == 0 && std::uniform_int_distribution<int>(0, 299)(_random) == 0) {
        // The start test is skipped while reads are left, so a burst cannot restart itself; its
        // size is drawn once and holds for all its reads.
        _lossBurstLeft = std::uniform_int_distribution<uint32_t>(4, 12)(_random);
        _lossBurst = std::uniform_real_distribution<float>(0.01f, 0.03f)(_random);
    }
    // Outside a burst this runs from 0.0005 to 0.0055, that is 0.05 to 0.55 percent; a burst adds
    // 0.01 to 0.03.
    float loss = 0.003f + 0.0015f * static_cast<float>(std::sin(t * 0.2)) + 0.02f * noise(_random);
    if (_lossBurstLeft > 0) {
        --_lossBurstLeft;
        loss += _lossBurst;
    }
    stats->loss30s = std::max(0.0f, loss);
    stats->h265 = _h265;
    stats->color444 = _color444;
    stats->color10Bit = 0;
    stats->hardwareFrame = _hardwareFrame;
    _lastStats = *stats;
    _haveStats = true;
}

// Repeats the figures of the last filled status read. Unlike GetStatus it uses up no forced
// status, moves no wave and triggers no due drop, so a display can call it without disturbing a
// test.
bool SimHost::LastFigures(ParsecStats* stats)
{
    std::lock_guard lock(_mutex);
    if (!stats || _state != State::Connected || !_haveStats) return false;
    *stats = _lastStats;
    return true;
}

void SimHost::Disconnect()
{
    std::lock_guard lock(_mutex);
    CloseAttempt();
}

// Shows in the next generated figures and needs no open session, but NewAttempt overwrites all
// four values.
void SimHost::SetVideo(int32_t decoderIndex, bool h265, bool color444, bool hardwareFrame)
{
    std::lock_guard lock(_mutex);
    _decoderIndex = decoderIndex;
    _h265 = h265;
    _color444 = color444;
    _hardwareFrame = hardwareFrame;
}

void SimHost::Reset()
{
    // Lets a held poll return first. This takes and releases _holdMutex by itself, so the two
    // mutexes are never held together here.
    HoldConnectionPoll(false);
    std::lock_guard lock(_mutex);
    CloseAttempt();
    // Buffers already handed out are not touched: the program may still hold them, and they must
    // stay known for FreeBuffer. The key counter also runs on, so an old key cannot match a new
    // payload.
    _payloads.clear();
    _deliveredKeys.clear();
    _newAttemptResult = PARSEC_OK;
    _connectionDelay = 0;
    _connectionStatus = PARSEC_OK;
    _forced.clear();
    _decoderIndex = 0;
    _h265 = _color444 = _hardwareFrame = false;
    _tick = 0;
    _fixedStats.reset();
    _gateway = HDS_CORE_TEST_HOST_GATEWAY;
    _gatewayDropMs = 1000;
}

void SimHost::SetFigures(const ParsecStats* stats)
{
    std::lock_guard lock(_mutex);
    if (stats) _fixedStats = *stats;
    else _fixedStats.reset();
}

void SimHost::SetGatewayDropDelay(int32_t ms)
{
    std::lock_guard lock(_mutex);
    _gatewayDropMs = ms;
    // A negative delay turns drops off and cancels a pending one. Any other value applies from the
    // next gateway message and does not move a drop already scheduled.
    if (ms < 0) _dropAt.reset();
}

void SimHost::ProgramMessage(uint32_t id, const char* text)
{
    // Only the id that the greeting also uses for the gateway has an effect here.
    if (id != 1044 || !text) return;
    std::lock_guard lock(_mutex);
    if (_state != State::Connected) return;
    // Outlives the attempt, so the greeting of the next connection reports the gateway chosen
    // here, until Reset.
    _gateway = text;
    if (_gatewayDropMs >= 0)
        _dropAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(_gatewayDropMs);
}

void SimHost::SetNewAttemptResult(int32_t status)
{
    std::lock_guard lock(_mutex);
    _newAttemptResult = status;
}

void SimHost::PushStatus(int32_t status, int32_t count)
{
    // GetStatus counts down after using an entry, so a count of zero would otherwise still answer
    // one read.
    if (count <= 0) return;
    std::lock_guard lock(_mutex);
    _forced.push_back({status, count});
}

// Works from any state. Other queued events can still be polled after the end.
void SimHost::EndSession(int32_t status)
{
    std::lock_guard lock(_mutex);
    _state = State::Ended;
    _endStatus = status;
    // A connection event not yet polled never comes.
    std::erase_if(_events, [](const Queued& q) { return q.completesAttempt; });
}

void SimHost::SetConnectionDelay(int32_t polls)
{
    std::lock_guard lock(_mutex);
    _connectionDelay = polls;
    // Also applies to the attempt under way: a test can withhold the connection with -1 and later
    // release it by setting 0.
    _delayLeft = polls;
}

void SimHost::SetConnectionStatus(int32_t status)
{
    std::lock_guard lock(_mutex);
    // Serves both the connection event and GetStatus while connected. A change shows at once in
    // the status, but an event already queued keeps the old value.
    _connectionStatus = status;
}

void SimHost::QueueEvent(const ParsecClientEvent& event)
{
    std::lock_guard lock(_mutex);
    _events.push_back({event});
}

// Runs inside PollEvent with _mutex held, hence the Locked variant; the public QueueUserData would
// lock the same mutex again.
void SimHost::QueueHostGreeting()
{
    // What a host tells the client right after the stream is up.
    QueueUserDataLocked(1041, HDS_CORE_TEST_HOST_MACHINE_SPEC);
    QueueUserDataLocked(1044, _gateway.c_str());
}

int32_t SimHost::QueueUserDataLocked(uint32_t id, const char* text)
{
    const int32_t key = _nextKey++;
    // A null text is kept apart from an empty one: its event still arrives, but GetBuffer returns
    // null for it, while empty text yields a buffer of size 0.
    if (text) _payloads[key] = std::string(text);
    else _payloads[key] = std::nullopt;
    ParsecClientEvent event{};
    event.type = CLIENT_EVENT_USER_DATA;
    event.userData.id = id;
    event.userData.key = key;
    _events.push_back({event});
    return key;
}

int32_t SimHost::QueueUserData(uint32_t id, const char* text)
{
    std::lock_guard lock(_mutex);
    return QueueUserDataLocked(id, text);
}

void* SimHost::GetBuffer(int32_t key, int32_t* size)
{
    // Set before any early return, so every null result comes with a size of 0.
    if (size) *size = 0;
    std::lock_guard lock(_mutex);
    const auto it = _payloads.find(key);
    if (it == _payloads.end()) return nullptr;
    const std::optional<std::string> payload = std::move(it->second);
    // A key works once: a second fetch returns null. The entry is gone even if the allocation
    // below fails.
    _payloads.erase(it);
    _deliveredKeys.erase(key);
    if (!payload) return nullptr;
    // The extra byte holds a NUL that the size leaves out: "abc" takes 4 bytes and reports 3.
    auto* buffer = static_cast<char*>(std::malloc(payload->size() + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, payload->data(), payload->size());
    buffer[payload->size()] = '\0';
    _handedOut.insert(buffer);
    if (size) *size = static_cast<int32_t>(payload->size());
    return buffer;
}

// Frees only pointers that GetBuffer recorded, so null, a foreign pointer or a second free returns
// false and does nothing.
bool SimHost::FreeBuffer(void* buffer)
{
    std::lock_guard lock(_mutex);
    const auto it = _handedOut.find(buffer);
    if (it == _handedOut.end()) return false;
    _handedOut.erase(it);
    std::free(buffer);
    return true;
}

int32_t SimHost::OutstandingBuffers()
{
    std::lock_guard lock(_mutex);
    // Counts buffers not yet freed plus delivered payloads not yet fetched. With both greeting
    // messages polled and one fetched the answer is 2; freeing that buffer makes it 1.
    return static_cast<int32_t>(_handedOut.size() + _deliveredKeys.size());
}

SimHost::State SimHost::CurrentState()
{
    std::lock_guard lock(_mutex);
    return _state;
}

int32_t SimHost::RemoteCandidateCount()
{
    std::lock_guard lock(_mutex);
    return _remoteCandidates;
}

int32_t SimHost::BeginP2PCount()
{
    std::lock_guard lock(_mutex);
    return _beginP2P;
}

// The connection event is missing from this count until a poll of the empty queue has created it.
int32_t SimHost::PendingEventCount()
{
    std::lock_guard lock(_mutex);
    return static_cast<int32_t>(_events.size());
}

// Leaves the duration and attempt id zeroed; MaybeQueueConnection fills them in for a real
// attempt.
ParsecClientEvent SimHost::ConnectionEvent(int32_t state, int32_t status)
{
    ParsecClientEvent event{};
    event.type = CLIENT_EVENT_CONNECTION;
    event.connection.state = state;
    event.connection.status = status;
    return event;
}

} // namespace core

extern "C" void CoreTest_ResetHost(void) { core::SimHost::Instance().Reset(); }

extern "C" void CoreTest_SetNewAttemptResult(int32_t status) { core::SimHost::Instance().SetNewAttemptResult(status); }

extern "C" void CoreTest_PushStatus(int32_t status, int32_t count) { core::SimHost::Instance().PushStatus(status, count); }

extern "C" void CoreTest_EndSession(int32_t status) { core::SimHost::Instance().EndSession(status); }

extern "C" void CoreTest_SetConnectionDelay(int32_t polls) { core::SimHost::Instance().SetConnectionDelay(polls); }

extern "C" void CoreTest_HoldConnectionPoll(uint8_t on) { core::SimHost::Instance().HoldConnectionPoll(on != 0); }

extern "C" uint8_t CoreTest_PollHeld(void) { return core::SimHost::Instance().PollHeld() ? 1 : 0; }

extern "C" void CoreTest_SetConnectionStatus(int32_t status) { core::SimHost::Instance().SetConnectionStatus(status); }

extern "C" void CoreTest_QueueConnectionEvent(int32_t state, int32_t status)
{
    core::SimHost::Instance().QueueEvent(core::SimHost::ConnectionEvent(state, status));
}

extern "C" void CoreTest_QueueEvent(const ParsecClientEvent* event)
{
    if (event) core::SimHost::Instance().QueueEvent(*event);
}

extern "C" int32_t CoreTest_HostState(void) { return static_cast<int32_t>(core::SimHost::Instance().CurrentState()); }

extern "C" int32_t CoreTest_RemoteCandidateCount(void) { return core::SimHost::Instance().RemoteCandidateCount(); }

extern "C" int32_t CoreTest_BeginP2PCount(void) { return core::SimHost::Instance().BeginP2PCount(); }

extern "C" int32_t CoreTest_PendingEventCount(void) { return core::SimHost::Instance().PendingEventCount(); }

// Returns the payload's key, which the queued event carries too, so a test can match the two.
extern "C" int32_t CoreTest_QueueUserData(uint32_t id, const char* text)
{
    return core::SimHost::Instance().QueueUserData(id, text);
}

// Null goes back to the generated figures.
extern "C" void CoreTest_SetFigures(const ParsecStats* stats) { core::SimHost::Instance().SetFigures(stats); }

extern "C" void CoreTest_SetGatewayDropDelay(int32_t ms) { core::SimHost::Instance().SetGatewayDropDelay(ms); }

extern "C" int32_t CoreTest_OutstandingBufferCount(void) { return core::SimHost::Instance().OutstandingBuffers(); }
