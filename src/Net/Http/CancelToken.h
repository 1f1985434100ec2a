#pragma once
// A cancellation signal shared between whoever may cancel an operation and
// the operation itself. Copies share one state; a default-constructed token
// never fires. Cancel may be called from any thread; subscribed callbacks run
// on the thread that calls Cancel (or at once, on the subscribing thread, when
// the token has already fired), so they must only post work, never block.

#include <cstdint>
#include <functional>
#include <memory>

namespace HDS::Client::Http {

class CancelToken {
public:
    CancelToken() = default;

    // A live token that fires when Cancel is called.
    static CancelToken Create();
    // A live token that also fires when the parent fires.
    static CancelToken Linked(const CancelToken& parent);

    bool CanBeCancelled() const { return static_cast<bool>(m_state); }
    bool IsCancelled() const;
    void Cancel() const;

    // Runs the callback once when the token fires. Returns an id for
    // Unsubscribe, or 0 when nothing was registered.
    uint64_t Subscribe(std::function<void()> callback) const;
    void Unsubscribe(uint64_t id) const;

    // Unsubscribes on destruction.
    class Subscription;

private:
    struct State;
    std::shared_ptr<State> m_state;
    // A linked token keeps its subscription to the parent alive.
    std::shared_ptr<Subscription> m_link;
};

// Unsubscribes on destruction.
class CancelToken::Subscription {
public:
    Subscription() = default;
    Subscription(CancelToken token, std::function<void()> callback);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void Reset();

private:
    CancelToken m_token;
    uint64_t m_id = 0;
};


} // namespace HDS::Client::Http
