#pragma once
// The facade through which the screens use a stream: runs the connection
// attempt off the UI thread, keeps a running stream alive with the status loop
// (library status and figures every 1500 ms, reported through StatusChanged)
// and the event pump (library events drained on the UI thread every 4 ms,
// user-data messages from the host dispatched by number), closes the stream,
// and keeps what the host reported about itself.

#include "Net/Http/CancelToken.h"
#include "Models/Decoder.h"
#include "Remote/Parsec.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace HDS::Client {

class CoreRemote {
public:
    // ---- User-data message numbers of the streaming connection ------------
    static constexpr uint32_t HostConfigMessage = 11;         // client to host: host configuration JSON
    static constexpr uint32_t SecureAttentionMessage = 14;    // client to host: empty
    static constexpr uint32_t FileOfferMessage = 1007;        // both: file-offer manifest JSON
    static constexpr uint32_t FileUploadBeginMessage = 1008;  // both: offer id
    static constexpr uint32_t FileUploadCancelMessage = 1009; // both: offer id
    static constexpr uint32_t MicCaptureStartMessage = 1028;  // host to client
    static constexpr uint32_t MicCaptureStopMessage = 1029;   // host to client
    static constexpr uint32_t HostMachineSpecMessage = 1041;  // host to client: machine description JSON
    static constexpr uint32_t HostGatewayMessage = 1044;      // both: gateway text

    // ---- Periods -----------------------------------------------------------
    static constexpr std::chrono::milliseconds StatusInterval{1500};
    static constexpr std::chrono::milliseconds EventInterval{4};
    struct Timing {
        std::chrono::milliseconds Status = StatusInterval;
        std::chrono::milliseconds Events = EventInterval;
    };
    static void SetTimingForTesting(const Timing& timing);

    // The relay (TURN) server of a connection, built by the session screen.
    struct TurnServer {
        QString host;
        int32_t port = 0;
        QString username;
        QString password;
        bool operator==(const TurnServer&) const = default;
        // (host, user name, password, port) for the attempt.
        Parsec::RelayServer Raw() const { return {host, username, password, port}; }
        // "TurnServer { host = ..., port = ..., username = ... }": no password.
        QString ToString() const;
    };

    // The figures of one status loop, refilled at every status 0.
    struct Metrics {
        QString decoder;
        int32_t width = 0;
        int32_t height = 0;
        bool h265 = false;
        bool color444 = false;
        bool hardwareFrame = false;
        float encode = 0;
        float decode = 0;
        float network = 0;
        float bitrate = 0;
        float lossRate = 0;
        int32_t fps = 0;
        bool operator==(const Metrics&) const = default;
    };

    // Raised on the status loop's thread; the figures are the loop's own and
    // are overwritten at the next pass, so a subscriber that keeps them copies
    // them, and posts any UI work to the UI thread.
    using StatusEvent = std::function<void(int32_t status, const Metrics& metrics)>;
    // Raised on the UI thread for message numbers this facade does not handle.
    using MessageEvent = std::function<void(uint32_t id, const QString& text)>;
    using SubscriptionId = uint64_t;
    static SubscriptionId add_StatusChanged(StatusEvent subscriber);
    static void remove_StatusChanged(SubscriptionId id);
    static SubscriptionId add_MessageReceived(MessageEvent subscriber);
    static void remove_MessageReceived(SubscriptionId id);

    // Where the host's file messages go (the relay file copy registers them):
    // 1007 receive files, 1008 begin uploading, 1009 cancel an offer. Each
    // gets the non-empty text on the UI thread; an unset handler drops it.
    struct FileMessageHandlers {
        std::function<void(const QString&)> ReceiveFiles;
        std::function<void(const QString&)> BeginUploadFiles;
        std::function<void(const QString&)> CancelOffer;
    };
    static void SetFileMessageHandlers(FileMessageHandlers handlers);

    // Call on the UI thread. Stops the jobs of an earlier stream and cancels
    // any attempt still running, clears what the host reported, and runs the
    // attempt on the facade's attempt worker once every earlier attempt has
    // ended; completes with its status (0 connected). On 0 the
    // host gets wake-up and release and the status loop and event pump start;
    // on any other status the library connection is closed. A cancelled
    // attempt never completes with 0: a connection that came with the cancel
    // is closed again and the attempt ends with NETWORK_WRN_TIMEOUT, as any
    // cancelled attempt does. An error inside the attempt fails the future
    // with it; the caller disconnects.
    static QFuture<int32_t> Connect(const QString& host, const QString& sessionId, const QString& peerId,
                                    const std::optional<TurnServer>& relay, Http::CancelToken cancel = {});
    // Stops the status loop and the event pump, cancels a running attempt and
    // closes the library connection (after that attempt has ended, when one
    // runs); harmless when nothing is connected. Safe from inside a message
    // handler of the event pump.
    static void Disconnect();
    static bool IsConnected();

    static const std::vector<Models::Decoder>& GetDecoders();
    // The decoder with that code, else the last one marked preferred (the
    // first when none is); with no decoder at all the choices are stored with
    // index 0. Returns what the session driver returns.
    static int32_t SetConfig(const QString& decoderCode, bool h265, bool color444, bool hardwareFrame);
    static void SetHostConfig(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate, bool rotated);
    // Host CPU and GPU texts of the last machine description of this connection.
    static std::pair<std::optional<QString>, std::optional<QString>> GetHostSpecs();
    // The host's gateway text of this connection, as received.
    static std::optional<QString> GetHostGateway();
    static void ReleaseHostInput();
    // A user-data message with the text (empty for none), NUL-terminated.
    static void SendMessage(uint32_t id, const std::optional<QString>& text);

    // The status loop, on the calling thread until the token fires. A stream
    // runs it on a thread of its own, never on the global pool.
    static void StatusLoop(const Http::CancelToken& token);
    // Drains the library's events (UI thread); false once the token fired.
    static bool DispatchEvent(const Http::CancelToken& token);
    // Handles one user-data message; its buffer is always released.
    static void ProcessMessage(uint32_t id, int32_t key);

    // The short decoder name of the figures from the library's decoder name.
    static QString ShortDecoderName(const char* decoderName, std::size_t size);
    // Copies the figures of a status-0 read.
    static void FillMetrics(Metrics& metrics, const Parsec::ParsecStats& stats);

    // At exit, before the library stops: cancels and waits for a running
    // attempt, stops both jobs and waits for the status loop, closes the
    // connection and waits for background sends. Afterwards Connect makes no
    // native call and completes with PARSEC_NOT_RUNNING.
    static void Shutdown();

    // What runs now, for tests: status loops running and the most that ever
    // ran at once, and whether the event pump runs.
    struct JobCounts {
        int32_t StatusLoops = 0;
        int32_t StatusLoopsPeak = 0;
        bool EventTimer = false;
    };
    static JobCounts JobsForTesting();
    // Back to the state of a fresh process (after Shutdown, too).
    static void ResetForTesting();
};

} // namespace HDS::Client
