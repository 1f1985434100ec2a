#pragma once
// One connection attempt of the session driver: asks the library for an
// attempt, sends the offer through a signalling client, relays the host's
// answer and candidates into the library and the library's candidates out,
// and polls the library until the stream is up or the attempt has failed.

#include "Parsec.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace HDS::Client {

class ParsecAttempt {
public:
    ParsecAttempt(Parsec::AttemptRequest request, Parsec::AttemptTiming timing);
    ParsecAttempt(const ParsecAttempt&) = delete;
    ParsecAttempt& operator=(const ParsecAttempt&) = delete;

    // Runs the attempt on the calling thread; blocks until it ends.
    Parsec::ConnectResult Run();

private:
    // Where the polling loop ended.
    struct Outcome {
        bool Connected = false;
        bool Ended = false;
        int32_t EndStatus = 0;
        int32_t Status = 0;
    };

    Outcome Poll(Parsec::Signal& signal, const QByteArray& attemptId);
    // Sleeps for d or until the attempt's token fires.
    void Wait(std::chrono::milliseconds d);

    struct Waker {
        std::mutex mu;
        std::condition_variable cv;
        bool fired = false;
    };

    Parsec::AttemptRequest _request;
    Parsec::AttemptTiming _timing;
    std::shared_ptr<Waker> _waker = std::make_shared<Waker>();
};

} // namespace HDS::Client
