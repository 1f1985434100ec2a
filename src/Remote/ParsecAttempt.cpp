/*
 * Drives one connection attempt from start to end on the calling thread. Run closes whatever was
 * open, asks the library for a new attempt, starts a signalling client, sends the offer and hands
 * over to Poll. Poll alternates between feeding signalling records into the library and sending
 * the library's candidates out, and reports through an Outcome that Run turns into the final
 * status. The waits between cycles share a Waker with the cancel subscription, so a cancel cuts
 * them short.
 */
#include "ParsecAttempt.h"

#include "Core/Log.h"
#include "NativeCore.h"

#include <cstring>
#include <utility>

namespace HDS::Client {

namespace {

// Only the call's return value is used; the stats are a zeroed scratch struct.
int32_t ReadStatus()
{
    ParsecStats stats;
    std::memset(&stats, 0, sizeof stats);
    return HDS_NATIVE(Sdk_GetStatus)(&stats);
}

} // namespace

ParsecAttempt::ParsecAttempt(Parsec::AttemptRequest request, Parsec::AttemptTiming timing)
    : _request(std::move(request)), _timing(timing)
{
}

void ParsecAttempt::Wait(std::chrono::milliseconds d)
{
    std::unique_lock lock(_waker->mu);
    // The predicate handles wake-ups without a cancel and a cancel that came before the wait;
    // fired is never reset, so later waits return at once.
    _waker->cv.wait_for(lock, d, [&] { return _waker->fired; });
}

Parsec::ConnectResult ParsecAttempt::Run()
{
    // Whatever was open closes first; from here on a library attempt may be open.
    {
        std::lock_guard lock(Parsec::Lock());
        Parsec::Disconnect();
        // Raised under the same lock as the close, so no other holder of the lock sees the gap
        // between them. It is already true while the attempt is still connecting.
        Parsec::_isConnected = true;
    }

    const auto target = Parsec::Helper::ParseHost(_request.Host);
    const ParsecTurnServer turn = Parsec::Helper::MakeTurnServer(_request.Relay);
    ParsecCredentials creds;
    std::memset(&creds, 0, sizeof creds);
    const QByteArray attemptId = Parsec::Helper::MakeAttemptId().toUtf8();

    const int32_t created = HDS_NATIVE(Sdk_NewAttempt)(attemptId.constData(), &creds, &turn, _request.DecoderIndex,
                                                       _request.DecoderH265, _request.Decoder444, _request.Hardware,
                                                       _request.UseUPnP, _request.PreferIPv6);

    // Disposed in every outcome, an error included.
    std::unique_ptr<Parsec::Signal> signal;
    Outcome out;
    if (created < 0) {
        // No attempt was opened: nothing would ever answer.
        Log::Warn("[PC] the library refused a new attempt: {0}", created);
        // Marked as ended so that the status reported below is the refusal code and not a fresh
        // ReadStatus.
        out.Ended = true;
        out.EndStatus = created;
    } else {
        const Parsec::Creds own = Parsec::Helper::ReadCreds(creds);
        std::memset(&creds, 0, sizeof creds);
        const QString address = Parsec::Helper::SignalAddress(target);
        Log::Debug("[PC] connecting through {0}", address.toStdString());

        signal = std::make_unique<Parsec::Signal>(_timing.SignalTiming);
        const Parsec::ConnectParams params{address,
                                           _request.SessionId,
                                           _request.PeerId,
                                           QString::fromUtf8(attemptId),
                                           QString::fromLatin1(Parsec::SignalBuild),
                                           Parsec::SignalSdkVersion,
                                           Parsec::SignalConnectTimeoutMs,
                                           true};
        if (!signal->Start(params)) {
            // This path returns directly and skips the shared cleanup at the end, so it closes the
            // library's attempt and disposes the client itself.
            Parsec::Disconnect();
            signal->Dispose();
            Log::Warn("[PC] the signalling client did not start");
            return {WS_ERR_CONNECT, false};
        }
        signal->SendOffer(own, 1, 0, std::nullopt, std::nullopt);

        // The token wakes the waits, so a cancel is seen at the next cycle.
        Http::CancelToken::Subscription wake(_request.Cancel, [w = _waker] {
            {
                // Setting fired under the mutex keeps it from falling between a waiter's check and
                // its sleep, which would lose the wake-up. The callback's own shared_ptr keeps the
                // Waker alive.
                std::lock_guard lock(w->mu);
                w->fired = true;
            }
            w->cv.notify_all();
        });
        out = Poll(*signal, attemptId);
    }

    // A cancel is final: a connection the library completed as the attempt
    // was being cancelled is closed again and ends as a cancelled attempt.
    if (out.Connected && _request.Cancel.IsCancelled()) {
        Log::Info("[PC] the attempt was cancelled as the host connected; the connection is closed");
        out.Connected = false;
        out.Ended = true;
        out.EndStatus = NETWORK_WRN_TIMEOUT;
    }
    int32_t status = out.Status;
    if (!out.Connected) {
        // Ended means that Poll or the code above chose the status. Otherwise Poll stopped on a
        // library status, which is read again here, before Disconnect.
        status = out.Ended ? out.EndStatus : ReadStatus();
        // A finished attempt must not report that it is still connecting.
        if (status == PARSEC_CONNECTING) status = NETWORK_WRN_TIMEOUT;
        Parsec::Disconnect();
    }
    if (signal) signal->Dispose();
    Log::Debug("[PC] attempt ended: status={0} connected={1}", status, out.Connected);
    return {status, out.Connected};
}

// The loop has no deadline of its own: if neither the host, the signalling side nor the library
// settles the attempt, only the cancel token ends it.
ParsecAttempt::Outcome ParsecAttempt::Poll(Parsec::Signal& signal, const QByteArray& attemptId)
{
    Outcome out;
    int32_t retriesLeft = Parsec::PeerGoneRetries;
    // Once true, the loop carries on even if the signalling connection ends.
    bool begun = false;
    auto end = [&](int32_t status) {
        out.Ended = true;
        out.EndStatus = status;
        out.Connected = false;
        return out;
    };

    for (;;) {
        // The cancel first: a connection that came with it does not count.
        if (_request.Cancel.IsCancelled()) return end(NETWORK_WRN_TIMEOUT);
        if (out.Connected) return out;

        // Read before draining: every record of a run that has ended is
        // already queued, so none is lost to the check below.
        const bool runEnded = !signal.Running();
        while (auto rec = signal.PollInbound()) {
            if (const auto* answer = std::get_if<Parsec::AnswerRelay>(&*rec)) {
                if (!answer->Approved) {
                    Log::Debug("[PC] the host declined the connection");
                    return end(CONNECT_WRN_DECLINED);
                }
                if (begun) continue; // a repeated answer changes nothing
                begun = true;
                const auto& c = answer->Creds;
                // The temporary UTF-8 arrays last only until this call returns, so their pointers
                // are valid no longer than that.
                HDS_NATIVE(Sdk_ClientBeginP2P)(attemptId.constData(), c.Ufrag.toUtf8().constData(), c.Pwd.toUtf8().constData(),
                                               c.Fingerprint.toUtf8().constData(), c.Aes256.toUtf8().constData());
            } else if (const auto* cand = std::get_if<Parsec::CandexRelay>(&*rec)) {
                const auto& d = cand->Data;
                HDS_NATIVE(Sdk_AddCandidate)(attemptId.constData(), d.Ip.toUtf8().constData(), d.Port, d.Lan, d.FromStun, d.Sync);
            } else if (const auto* close = std::get_if<Parsec::InboundClose>(&*rec)) {
                // A close record ends the attempt even after an approved answer, unlike a mere
                // loss of the signalling connection.
                const int32_t status = Parsec::Wire::CloseReasonToStatus(close->Reason);
                Log::Debug("[PC] the signalling server closed the attempt: {0}", status);
                return end(status);
            }
        }
        // Without a signalling connection no answer can come: waiting out the
        // caller's limit would only delay the failure.
        if (runEnded && !begun) {
            Log::Warn("[PC] the signalling connection ended before the host answered");
            return end(WS_ERR_CONNECT);
        }

        out.Status = ReadStatus();
        // The retries are counted over the whole attempt. If PeerGoneRetries were 2, the third
        // such status would fall through to the check below and end the attempt.
        if (_request.Retry && retriesLeft > 0 && out.Status == CONNECT_WRN_PEER_GONE) {
            --retriesLeft;
            Wait(_timing.RetryWait);
            continue;
        }
        if (out.Status != PARSEC_OK && out.Status != PARSEC_CONNECTING && out.Status != NETWORK_WRN_TIMEOUT) {
            out.Connected = false;
            return out;
        }

        ParsecClientEvent event;
        std::memset(&event, 0, sizeof event);
        while (HDS_NATIVE(Sdk_PollEvents)(&event)) {
            if (event.type == CLIENT_EVENT_CANDIDATE) {
                const auto& c = event.candidate;
                signal.SendCandex({Parsec::Helper::FieldText(c.ip, sizeof c.ip), c.port, c.lan != 0, c.fromStun != 0, c.sync != 0, std::nullopt});
            } else if (event.type == CLIENT_EVENT_CONNECTION) {
                // For a completed connection this is the status Run returns; otherwise the next
                // cycle's ReadStatus overwrites it. The break leaves later events queued.
                out.Status = event.connection.status;
                out.Connected = event.connection.state == CLIENT_P2P_COMPLETE;
                break;
            }
            std::memset(&event, 0, sizeof event);
        }
        Wait(_timing.CycleWait);
    }
}

} // namespace HDS::Client
