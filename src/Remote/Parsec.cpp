#include "Parsec.h"

#include "Config.h"
#include "Log.h"
#include "NativeCore.h"
#include "ParsecAttempt.h"

#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <openssl/rand.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace HDS::Client {

void Parsec::Init()
{
    HDS_NATIVE(Sdk_Init)();
    _decoderIndex = 0;
    _decoderH265 = false;
    _decoder444 = false;
    _hardware = false;
}

void Parsec::PInvoke::Sdk_Uninit() { HDS_NATIVE(Sdk_Uninit)(); }

int32_t Parsec::DecoderIndex() { return _decoderIndex; }
bool Parsec::DecoderH265() { return _decoderH265; }
bool Parsec::Decoder444() { return _decoder444; }
bool Parsec::Hardware() { return _hardware; }

namespace {
std::mutex g_timingMutex;
Parsec::AttemptTiming g_timing;
} // namespace

std::recursive_mutex& Parsec::Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

void Parsec::Disconnect()
{
    std::lock_guard lock(Lock());
    if (!_isConnected) return;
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
    r.DecoderIndex = _decoderIndex;
    r.DecoderH265 = _decoderH265;
    r.Decoder444 = _decoder444;
    r.Hardware = _hardware;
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

Parsec::ConnectResult Parsec::RunAttempt(const AttemptRequest& request) { return ParsecAttempt(request, CurrentAttemptTiming()).Run(); }

QString Parsec::Helper::MakeAttemptId()
{
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("The random source could not make an attempt id");
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(53);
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
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin == end || *begin < '0' || *begin > '9') return std::nullopt;
    }
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

// ASCII form of a text cut to the field, NUL-ended.
template <size_t N> void WriteAscii(char (&field)[N], const QString& text)
{
    size_t n = 0;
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
    return QString::fromUtf8(field, static_cast<qsizetype>(::strnlen(field, size)));
}

Parsec::Creds Parsec::Helper::ReadCreds(const ParsecCredentials& c)
{
    return Creds{FieldText(c.ufrag, sizeof c.ufrag), FieldText(c.pwd, sizeof c.pwd), FieldText(c.fingerprint, sizeof c.fingerprint),
                 FieldText(c.aes256, sizeof c.aes256)};
}

} // namespace HDS::Client
