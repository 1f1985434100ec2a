#pragma once
// The session driver over the native streaming library.

#include "Net/Http/CancelToken.h"
#include "ConnectParams.h"
#include "ParsecSignal.h"
#include "ParsecWire.h"
#include "SignalUrl.h"
#include "Models/Decoder.h"
#include "hds_core.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace HDS::Client {

class Parsec {
public:
    // Starts the library's client side and resets the stored video choices.
    static void Init();
    // Stops the library; no call into it may follow.
    static void Uninit();

    // The JSON records of user-data messages 11 (host configuration) and
    // 1041 (machine description), and their serializer; see ParsecJson.h.
    struct JsonConfig;
    struct JsonVideo;
    struct JsonOutput;
    class JsonMachineSpec;
    class SerializationContext;

    // The signalling exchange of a connection attempt.
    using ConnectParams = ParsecTypes::ConnectParams;
    using Signal = ParsecTypes::Signal;
    using SignalUrl = ParsecTypes::SignalUrl;
    using Wire = ParsecTypes::Wire;
    using Versions = ParsecTypes::Versions;
    using Creds = ParsecTypes::Creds;
    using HostDataBase = ParsecTypes::HostDataBase;
    using Offer = ParsecTypes::Offer;
    using OfferCancel = ParsecTypes::OfferCancel;
    using CandexData = ParsecTypes::CandexData;
    using Candex = ParsecTypes::Candex;
    using CloseOut = ParsecTypes::CloseOut;
    using Inbound = ParsecTypes::Inbound;
    using AnswerRelay = ParsecTypes::AnswerRelay;
    using CandexRelay = ParsecTypes::CandexRelay;
    using InboundClose = ParsecTypes::InboundClose;

    struct PInvoke {
        static void Sdk_Uninit();
    };

    // The library's boundary types.
    using ParsecStatus = ::ParsecStatus;
    using ParsecClientEventType = ::ParsecClientEventType;
    using ParsecClientConnectionState = ::ParsecClientConnectionState;
    using ParsecCredentials = ::ParsecCredentials;
    using ParsecTurnServer = ::ParsecTurnServer;
    using ParsecClientEvent = ::ParsecClientEvent;
    using ParsecStats = ::ParsecStats;
    using ParsecDecoder = ::ParsecDecoder;
    // A payload buffer of the library; see ParsecBuffer.h.
    class ParsecBuffer;

    // ---- Services of an open connection -----------------------------------

    // How many decoders the library is asked for.
    static constexpr int32_t MAX_DECODERS = 5;
    // The pause between the secure-attention message and the wake-up and
    // release that follow it.
    static constexpr std::chrono::milliseconds SecureAttentionReleaseDelay{100};

    // The library's decoders, built at the first call and then the same list.
    static const std::vector<Models::Decoder>& GetDecoders();
    // Stores the video choices (H.265 and 4:4:4 only where the decoder has
    // them) for the next attempt; while connected also hands them to the
    // library and returns its result, else 0.
    static int32_t SetConfig(int32_t decoderIndex, bool h265, bool color444, bool hardwareFrame);
    // Sends the host configuration (message 11) while connected; values out
    // of range are replaced by the defaults.
    static void SendHostConfig(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate, bool rotated);
    // Secure attention on the remote PC, then wake-up and release after a
    // short pause, on the thread pool; returns at once.
    static void SendSAS();
    static void WakeUp();
    // The host releases every held key and button.
    static void ReleaseInput();
    // A user-data message without text (length 0).
    static void SendMessage(uint32_t id);
    // A user-data message with a NUL-terminated text (length -1).
    static void SendMessage(uint32_t id, const QString& text);
    // The payload of a user-data message up to its NUL, none for a null
    // buffer; the buffer is released in every case.
    static std::optional<QString> GetString(int32_t key);
    // The payload buffer itself; the caller disposes it (or lets it go out of scope).
    static ParsecBuffer GetBuffer(int32_t key);
    // Status and figures of the open connection, into a zeroed structure.
    static int32_t GetStatus(ParsecStats& stats);
    // The next queued library event, into a zeroed structure; false when none.
    static bool PollEvents(ParsecClientEvent& event);
    // Waits until background sends (the secure-attention sequence) are done,
    // so that the library can stop.
    static void WaitBackgroundSends();

    // The program's light encoding of a peer code: 32 bytes given as 64 hex
    // digits, then a text, XOR-masked and Base64-encoded. Encoding throws
    // std::invalid_argument for fewer than 64 hex digits or a bad digit;
    // decoding gives none for text that is not Base64 or too short.
    static QString EncodePeer(const QString& hex, const QString& text);
    static std::optional<std::pair<QString, QString>> DecodePeer(const QString& base64);
    static QByteArray TransformXOR(QByteArray bytes, uint8_t mask);

    // ---- The connection attempt ------------------------------------------

    // The relay (TURN) server of a connection as (host, user name, password, port).
    struct RelayServer {
        QString Host;
        QString Username;
        QString Password;
        int32_t Port = 0;
        bool operator==(const RelayServer&) const = default;
    };

    struct ConnectResult {
        int32_t Status = 0;
        bool Connected = false;
        bool operator==(const ConnectResult&) const = default;
    };

    // What the signalling client is told about this program.
    static constexpr const char* SignalBuild = "150-101";
    static constexpr int32_t SignalSdkVersion = 6;
    static constexpr int32_t SignalConnectTimeoutMs = 5000;
    // How often a "peer gone" status is retried in one attempt, and how long
    // each retry waits.
    static constexpr int32_t PeerGoneRetries = 5;
    static constexpr std::chrono::milliseconds PeerGoneRetryWait{1000};
    // One polling cycle of the attempt.
    static constexpr std::chrono::milliseconds AttemptCycleWait{20};

    // The waits of an attempt; tests scale them down.
    struct AttemptTiming {
        std::chrono::milliseconds RetryWait = PeerGoneRetryWait;
        std::chrono::milliseconds CycleWait = AttemptCycleWait;
        Signal::Timing SignalTiming;
    };

    // Everything one attempt needs, copied on the caller's thread: the
    // settings and video choices are not read from the worker.
    struct AttemptRequest {
        QString Host;
        QString SessionId;
        QString PeerId;
        std::optional<RelayServer> Relay;
        bool Retry = false;
        Http::CancelToken Cancel;
        int32_t DecoderIndex = 0;
        bool DecoderH265 = false;
        bool Decoder444 = false;
        bool Hardware = false;
        bool UseUPnP = true;
        bool PreferIPv6 = true;
    };

    // Runs one connection attempt on the global thread pool: closes any open
    // connection, negotiates through the signalling server and completes with
    // (status, connected). Call it on the thread that owns the settings (the
    // UI thread): they are copied here. An error inside the attempt fails the
    // future with that error (result() rethrows it); the signalling client is
    // still disposed, and IsConnected stays set until Disconnect. The attempt
    // holds one pool thread while it runs; its waits end early on a cancel.
    static QFuture<ConnectResult> Connect(QString host, QString sessionId, QString peerId, std::optional<RelayServer> relay,
                                          bool retry, Http::CancelToken cancel = {});
    // The attempt itself, on the calling thread, blocking until it ends.
    static ConnectResult RunAttempt(const AttemptRequest& request);
    // The request that Connect makes from its arguments and the current settings.
    static AttemptRequest MakeRequest(QString host, QString sessionId, QString peerId, std::optional<RelayServer> relay,
                                      bool retry, Http::CancelToken cancel);

    // Closes the library's attempt or connection when one may be open.
    static void Disconnect();
    // Set from the start of an attempt until Disconnect: a library attempt or
    // connection may be open.
    static bool IsConnected();

    // The process-wide lock around opening and closing a connection; re-entrant.
    static std::recursive_mutex& Lock();

    static void SetAttemptTimingForTesting(const AttemptTiming& timing);
    static AttemptTiming CurrentAttemptTiming();

    struct Helper {
        // 24 random bytes as six groups of 8 lower-case hex digits joined by "-".
        static QString MakeAttemptId();

        struct SignalTarget {
            QString Host;
            int32_t Port = 443;
            bool operator==(const SignalTarget&) const = default;
        };
        // The configured signalling host without "https://"/"http://" and
        // split at its first colon when a number follows it.
        static SignalTarget ParseHost(QString host);
        // "wss://host", with ":port" unless the port is 443.
        static QString SignalAddress(const SignalTarget& target);

        // The relay structure: all zero without a relay; texts ASCII (each
        // character above 127 a "?") and cut to their field.
        static ParsecTurnServer MakeTurnServer(const std::optional<RelayServer>& relay);
        // A text field of a library structure: UTF-8 up to its NUL, or the
        // whole field when it has none.
        static QString FieldText(const char* field, std::size_t size);
        // The four texts of the library's credentials, each read up to its NUL.
        static Creds ReadCreds(const ParsecCredentials& creds);

        // The decoder list from the library's entries: a last entry named
        // "Software" moves to the front, names and codes as the settings show
        // them, and one entry marked as the default.
        static std::vector<Models::Decoder> MakeDecoderList(std::vector<ParsecDecoder> entries);
        // The mask of the peer-code encoding for a text part of that many bytes.
        static uint8_t PeerMask(qsizetype textBytes);
    };

    // The video choices used when an attempt starts. Written on the UI thread
    // and read by attempts: they are kept and copied as one set.
    struct VideoChoices {
        int32_t DecoderIndex = 0;
        bool DecoderH265 = false;
        bool Decoder444 = false;
        bool Hardware = false;
        bool operator==(const VideoChoices&) const = default;
    };
    static VideoChoices CurrentVideoChoices();
    static int32_t DecoderIndex();
    static bool DecoderH265();
    static bool Decoder444();
    static bool Hardware();

private:
    friend class ParsecAttempt;
    static inline std::atomic<bool> _isConnected{false};
    static void SetVideoChoices(const VideoChoices& choices);
    static inline std::vector<ParsecDecoder> _decoders;
};

} // namespace HDS::Client
