/*
 * Drives sessions over the native streaming library: it prepares connection attempts, sends
 * messages, lists decoders and converts texts and structures at the library's boundary. Connect
 * copies its arguments, the network settings and the video choices into an AttemptRequest on the
 * caller's thread; a pool thread then runs a ParsecAttempt with it and delivers the result or the
 * exception through the future. Video choices, attempt timing and the background task each have
 * their own mutex, while Lock covers opening and closing a connection. WaitBackgroundSends has to
 * come before Uninit, since a queued sequence still calls the library.
 */
#include "Parsec.h"

#include "Core/Config.h"
#include "Core/Log.h"
#include "NativeCore.h"
#include "ParsecAttempt.h"
#include "ParsecBuffer.h"
#include "ParsecJson.h"

#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace HDS::Client {

// A library that cannot be loaded throws before the video choices are reset, so they then stay as
// they were.
void Parsec::Init()
{
    HDS_NATIVE(Sdk_Init)();
    SetVideoChoices({});
}

void Parsec::PInvoke::Sdk_Uninit() { HDS_NATIVE(Sdk_Uninit)(); }

void Parsec::Uninit() { PInvoke::Sdk_Uninit(); }

namespace {
// Guards g_choices as one unit, so a reader on another thread gets four values that were stored
// together.
std::mutex g_choicesMutex;
Parsec::VideoChoices g_choices;
} // namespace

Parsec::VideoChoices Parsec::CurrentVideoChoices()
{
    std::lock_guard lock(g_choicesMutex);
    return g_choices;
}

void Parsec::SetVideoChoices(const VideoChoices& choices)
{
    std::lock_guard lock(g_choicesMutex);
    g_choices = choices;
}

// Each of these getters takes a fresh copy. Code that needs values belonging together calls
// CurrentVideoChoices once, as MakeRequest does.
int32_t Parsec::DecoderIndex() { return CurrentVideoChoices().DecoderIndex; }
bool Parsec::DecoderH265() { return CurrentVideoChoices().DecoderH265; }
bool Parsec::Decoder444() { return CurrentVideoChoices().Decoder444; }
bool Parsec::Hardware() { return CurrentVideoChoices().Hardware; }

namespace {
std::mutex g_timingMutex;
Parsec::AttemptTiming g_timing;

std::once_flag g_decodersBuilt;
std::vector<Models::Decoder> g_cachedDecoders;

std::mutex g_backgroundMutex;
QFuture<void> g_sasTask;

uint8_t Flag(bool v) { return v ? 1 : 0; }
} // namespace

// ---- Services of an open connection -----------------------------------------

const std::vector<Models::Decoder>& Parsec::GetDecoders()
{
    // If the build throws, call_once leaves the flag unset and the next call tries again. Other
    // threads that arrive during the build wait for it.
    std::call_once(g_decodersBuilt, [] {
        std::vector<ParsecDecoder> entries;
        for (int32_t i = 0; i < MAX_DECODERS; ++i) {
            ParsecDecoder d;
            std::memset(&d, 0, sizeof d);
            // The first index the library refuses ends the list, so three decoders take four
            // calls.
            if (!HDS_NATIVE(Sdk_EnumDecoders)(i, &d)) break;
            entries.push_back(d);
        }
        // SetConfig needs the raw entries with their support flags, so they are copied before the
        // move below empties the vector.
        _decoders = entries;
        g_cachedDecoders = Helper::MakeDecoderList(std::move(entries));
    });
    return g_cachedDecoders;
}

std::vector<Models::Decoder> Parsec::Helper::MakeDecoderList(std::vector<ParsecDecoder> entries)
{
    // The comparison is case-sensitive and looks at the last entry alone: "ffmpeg", "Software"
    // becomes "Software", "ffmpeg".
    if (!entries.empty() && FieldText(entries.back().name, sizeof entries.back().name) == QStringLiteral("Software")) {
        const ParsecDecoder software = entries.back();
        entries.pop_back();
        entries.insert(entries.begin(), software);
    }
    std::vector<Models::Decoder> out;
    out.reserve(entries.size());
    for (const ParsecDecoder& e : entries) {
        const QString lower = FieldText(e.name, sizeof e.name).toLower();
        const QString display = lower.toUpper();
        Models::Decoder d;
        if (lower == QStringLiteral("software")) {
            d.name = QStringLiteral("CPU");
            d.code = QStringLiteral("software");
        } else {
            d.code = lower;
            d.name = lower == QStringLiteral("ffmpeg") ? display : QStringLiteral("GPU - ") + display;
        }
        d.index = e.index;
        d.h265 = e.h265 != 0;
        d.color444 = e.color444 != 0;
        d.color10Bit = e.color10Bit != 0;
        out.push_back(std::move(d));
    }
    if (out.empty()) return out;
    // The search starts behind the front entry, so the list "software", "ffmpeg" marks index 1 as
    // the default.
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i].code != QStringLiteral("software")) {
            out[i].preferred = true;
            return out;
        }
    }
    // Reached with a single entry, which then becomes the default, or when every entry after the
    // first is software: with two entries the index is 2 - 2 = 0.
    out[out.size() >= 2 ? out.size() - 2 : 0].preferred = true;
    return out;
}

int32_t Parsec::SetConfig(int32_t decoderIndex, bool h265, bool color444, bool hardwareFrame)
{
    // The match is on the library's own index, not on the place in the displayed list, which may
    // differ after software has moved to the front. Asking for H.265 from a decoder whose h265 is
    // 0 stores false. An unknown index, or a list that GetDecoders has not built yet, leaves both
    // flags as asked.
    for (const ParsecDecoder& d : _decoders) {
        if (d.index != decoderIndex) continue;
        h265 = h265 && d.h265;
        color444 = color444 && d.color444;
        break;
    }
    SetVideoChoices({decoderIndex, h265, color444, hardwareFrame});
    if (!IsConnected()) return 0;
    return HDS_NATIVE(Sdk_SetVideo)(decoderIndex, Flag(h265), Flag(color444), Flag(hardwareFrame));
}

void Parsec::SendHostConfig(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate, bool rotated)
{
    if (!IsConnected()) return;
    const QByteArray json = SerializationContext::Default().Write(JsonConfig::ForHost(width, height, frameRate, bitrate, rotated));
    // The length -1 relies on the NUL that QByteArray keeps behind its data.
    HDS_NATIVE(Sdk_SendMessageText)(11, json.constData(), -1);
}

void Parsec::SendSAS()
{
    std::lock_guard lock(g_backgroundMutex);
    // One sequence at a time: a second request waits for the first to finish
    // rather than interleaving its release with it.
    QFuture<void> previous = g_sasTask;
    // The copied future links each request to the one before it. The first request holds an empty
    // future, on which waiting returns at once. The wait takes place on the pool thread, so the
    // caller is not held up.
    g_sasTask = QtConcurrent::run(QThreadPool::globalInstance(), [previous]() mutable {
        previous.waitForFinished();
        SendMessage(14);
        std::this_thread::sleep_for(SecureAttentionReleaseDelay);
        WakeUp();
        ReleaseInput();
    });
}

void Parsec::WaitBackgroundSends()
{
    QFuture<void> task;
    {
        std::lock_guard lock(g_backgroundMutex);
        // Only the handle is copied under the lock; waiting while holding it would block SendSAS
        // for the whole sequence. The newest task has itself waited for its predecessor, so this
        // one wait covers all the requests made before it.
        task = g_sasTask;
    }
    task.waitForFinished();
}

void Parsec::WakeUp() { HDS_NATIVE(Sdk_SendWakeup)(); }

void Parsec::ReleaseInput() { HDS_NATIVE(Sdk_SendRelease)(); }

void Parsec::SendMessage(uint32_t id) { HDS_NATIVE(Sdk_SendMessageText)(id, nullptr, 0); }

void Parsec::SendMessage(uint32_t id, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    HDS_NATIVE(Sdk_SendMessageText)(id, utf8.constData(), -1);
}

Parsec::ParsecBuffer Parsec::GetBuffer(int32_t key)
{
    int32_t size = 0;
    void* ptr = HDS_NATIVE(Sdk_GetBuffer)(key, &size);
    return ParsecBuffer(ptr, size, true);
}

std::optional<QString> Parsec::GetString(int32_t key)
{
    ParsecBuffer buffer = GetBuffer(key);
    if (!buffer.Ptr) return std::nullopt;
    return QString::fromUtf8(buffer.Text());
}

int32_t Parsec::GetStatus(ParsecStats& stats)
{
    // Zeroing first means that a field the library does not fill reads as 0 and not as a value
    // from the previous poll.
    std::memset(&stats, 0, sizeof stats);
    return HDS_NATIVE(Sdk_GetStatus)(&stats);
}

bool Parsec::PollEvents(ParsecClientEvent& event)
{
    std::memset(&event, 0, sizeof event);
    return HDS_NATIVE(Sdk_PollEvents)(&event) != 0;
}

// ---- Peer-code encoding -----------------------------------------------------

namespace {
constexpr qsizetype kPeerKeyBytes = 32;
}

// The length counts UTF-8 bytes, not characters. For 3 bytes, 3 * 37 + 11 = 122 (0x7A), 0x5A ^
// 0x7A = 0x20, and the low bit makes it 0x21. Setting that bit keeps the mask from ever being
// zero.
uint8_t Parsec::Helper::PeerMask(qsizetype textBytes)
{
    // Any non-zero byte derived from the text length works; both sides use this one.
    return static_cast<uint8_t>(0x5A ^ ((textBytes * 37 + 11) & 0xFF)) | 0x01;
}

QByteArray Parsec::TransformXOR(QByteArray bytes, uint8_t mask)
{
    // XOR with the same mask restores the input, so encoding and decoding share this method. It
    // works on its own copy of the bytes.
    for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
    return bytes;
}

QString Parsec::EncodePeer(const QString& hex, const QString& text)
{
    if (hex.size() < kPeerKeyBytes * 2) throw std::invalid_argument("A peer code needs 64 hex digits");
    const QByteArray digits = hex.left(kPeerKeyBytes * 2).toLatin1();
    // QByteArray::fromHex skips characters that are not hex digits, which would shorten the key
    // and shift the text behind it, so they are refused here. Digits past the 64th have already
    // been cut off and are ignored.
    for (const char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("A peer code has a bad hex digit");
    const QByteArray textBytes = text.toUtf8();
    const QByteArray plain = QByteArray::fromHex(digits) + textBytes;
    return QString::fromLatin1(TransformXOR(plain, Helper::PeerMask(textBytes.size())).toBase64());
}

std::optional<std::pair<QString, QString>> Parsec::DecodePeer(const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kPeerKeyBytes || base64.trimmed().isEmpty()) return std::nullopt;
    // The text length is not stored in the code: it is what remains behind the key, and it yields
    // the mask again. 35 decoded bytes mean 3 text bytes and mask 0x21; exactly 32 give an empty
    // text.
    const qsizetype textBytes = decoded.decoded.size() - kPeerKeyBytes;
    const QByteArray plain = TransformXOR(decoded.decoded, Helper::PeerMask(textBytes));
    return std::pair{QString::fromLatin1(plain.left(kPeerKeyBytes).toHex()), QString::fromUtf8(plain.mid(kPeerKeyBytes))};
}

std::recursive_mutex& Parsec::Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

void Parsec::Disconnect()
{
    std::lock_guard lock(Lock());
    if (!_isConnected) return;
    // The flag is cleared after the library call, so if the entry point cannot be bound and this
    // throws, IsConnected stays true and Disconnect can be called again.
    HDS_NATIVE(Sdk_Disconnect)();
    _isConnected = false;
}

bool Parsec::IsConnected() { return _isConnected; }

void Parsec::SetAttemptTimingForTesting(const AttemptTiming& timing)
{
    std::lock_guard lock(g_timingMutex);
    g_timing = timing;
}

Parsec::AttemptTiming Parsec::CurrentAttemptTiming()
{
    std::lock_guard lock(g_timingMutex);
    return g_timing;
}

Parsec::AttemptRequest Parsec::MakeRequest(QString host, QString sessionId, QString peerId, std::optional<RelayServer> relay,
                                           bool retry, Http::CancelToken cancel)
{
    AttemptRequest r;
    r.Host = std::move(host);
    r.SessionId = std::move(sessionId);
    r.PeerId = std::move(peerId);
    r.Relay = std::move(relay);
    r.Retry = retry;
    r.Cancel = std::move(cancel);
    const VideoChoices video = CurrentVideoChoices();
    r.DecoderIndex = video.DecoderIndex;
    r.DecoderH265 = video.DecoderH265;
    r.Decoder444 = video.Decoder444;
    r.Hardware = video.Hardware;
    r.UseUPnP = Config::Network().UseUPnP;
    r.PreferIPv6 = Config::Network().PreferIPv6;
    return r;
}

QFuture<Parsec::ConnectResult> Parsec::Connect(QString host, QString sessionId, QString peerId, std::optional<RelayServer> relay,
                                               bool retry, Http::CancelToken cancel)
{
    AttemptRequest request = MakeRequest(std::move(host), std::move(sessionId), std::move(peerId), std::move(relay), retry,
                                         std::move(cancel));
    // The promise carries an error out as itself, so the caller catches what
    // the attempt threw.
    return QtConcurrent::run(QThreadPool::globalInstance(), [request = std::move(request)](QPromise<ConnectResult>& promise) {
        try {
            promise.addResult(RunAttempt(request));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

// Unlike the request, the timing is read when the attempt starts on its own thread, not when
// Connect is called.
Parsec::ConnectResult Parsec::RunAttempt(const AttemptRequest& request) { return ParsecAttempt(request, CurrentAttemptTiming()).Run(); }

QString Parsec::Helper::MakeAttemptId()
{
    // The system's random source: OpenSSL's generator would keep state of its
    // own on whichever pool thread runs the attempt, past that thread's use.
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    unsigned char bytes[24];
    std::memcpy(bytes, words, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(53);
    // Each byte gives two digits, high half first, so 0xA7 becomes "a7". Dashes go before bytes 4,
    // 8, 12, 16 and 20: 48 digits and 5 dashes fill the 53 reserved places.
    for (int i = 0; i < 24; ++i) {
        if (i > 0 && i % 4 == 0) out += QLatin1Char('-');
        out += QLatin1Char(kHex[bytes[i] >> 4]);
        out += QLatin1Char(kHex[bytes[i] & 0xF]);
    }
    return out;
}

namespace {

// A signed 32-bit decimal number with white space around it and an optional sign.
std::optional<int32_t> ParseInt32(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // from_chars accepts a minus but no plus, so the plus is skipped by hand; the digit check then
    // keeps "+-5" from passing as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin == end || *begin < '0' || *begin > '9') return std::nullopt;
    }
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text has to be the number: "80x" leaves ptr short of the end, and a value beyond
    // 32 bits sets ec.
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

// ASCII form of a text cut to the field, NUL-ended.
template <size_t N> void WriteAscii(char (&field)[N], const QString& text)
{
    size_t n = 0;
    // Going by code points turns a character stored as a surrogate pair into one "?" instead of
    // two. Stopping at N - 1 leaves room for the NUL: a field of 4 takes "abcd" as "abc".
    for (const char32_t c : text.toUcs4()) {
        if (n == N - 1) break;
        field[n++] = c > 127 ? '?' : static_cast<char>(c);
    }
    field[n] = '\0';
}


} // namespace

Parsec::Helper::SignalTarget Parsec::Helper::ParseHost(QString host)
{
    host.remove(QStringLiteral("https://"));
    host.remove(QStringLiteral("http://"));
    SignalTarget t{host, 443};
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    // "host:8443" gives "host" and 8443. With "host:abc" no number follows, so the text stays
    // whole with port 443. A colon at position 0 has no host before it and is not split.
    if (colon >= 1) {
        if (const auto port = ParseInt32(host.mid(colon + 1))) {
            t.Port = *port;
            t.Host = host.left(colon);
        }
    }
    return t;
}

QString Parsec::Helper::SignalAddress(const SignalTarget& target)
{
    if (target.Port == 443) return QStringLiteral("wss://") + target.Host;
    return QStringLiteral("wss://") + target.Host + QLatin1Char(':') + QString::number(target.Port);
}

ParsecTurnServer Parsec::Helper::MakeTurnServer(const std::optional<RelayServer>& relay)
{
    ParsecTurnServer turn;
    // This comes before the early return and the copying, so an absent relay, the rest of each
    // text field and a port left out are 0 and not stray memory.
    std::memset(&turn, 0, sizeof turn);
    if (!relay) return turn;
    WriteAscii(turn.host, relay->Host);
    WriteAscii(turn.username, relay->Username);
    WriteAscii(turn.password, relay->Password);
    // A port that does not fit the field is not sent wrapped round to another one.
    if (relay->Port >= 0 && relay->Port <= 65535) turn.port = static_cast<uint16_t>(relay->Port);
    else Log::Warn("[PC] relay port {0} is out of range and is left out", relay->Port);
    return turn;
}

QString Parsec::Helper::FieldText(const char* field, std::size_t size)
{
    // strnlen stops at the field's size, so a text that fills its field without a NUL is not read
    // on into the next one.
    return QString::fromUtf8(field, static_cast<qsizetype>(::strnlen(field, size)));
}

Parsec::Creds Parsec::Helper::ReadCreds(const ParsecCredentials& c)
{
    return Creds{FieldText(c.ufrag, sizeof c.ufrag), FieldText(c.pwd, sizeof c.pwd), FieldText(c.fingerprint, sizeof c.fingerprint),
                 FieldText(c.aes256, sizeof c.aes256)};
}

} // namespace HDS::Client
