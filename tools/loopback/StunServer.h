#pragma once
// A STUN server on loopback: answers Binding requests over UDP the way a
// chosen NAT or a faulty server would (tests), or plainly (Cone, the local
// service), and counts what it received.

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace HDS::Loopback {

class StunServer {
public:
    enum class Behaviour {
        Cone,                     // reports the sender's own address and port
        Symmetric,                // reports the sender's port plus PortShift
        Late,                     // answers correctly after Delay
        WrongTransaction,         // answers with another transaction id only
        WrongTransactionThenCone, // a stray answer of another transaction, then the right one
        WrongSenderThenCone,      // a right-looking answer from another port (mapping a bogus port), then the right one
        Garbage,                  // answers random bytes
        Silent,                   // never answers
    };
    static constexpr quint16 PortShift = 1000;

    // Binds a UDP socket on `address` (a loopback address such as
    // "127.0.0.2") at `port`, or a port chosen by the system when it is 0,
    // and starts answering. Throws std::runtime_error when it cannot bind.
    explicit StunServer(Behaviour behaviour, const QString& address = QStringLiteral("127.0.0.1"),
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0), quint16 port = 0);
    ~StunServer();
    StunServer(const StunServer&) = delete;
    StunServer& operator=(const StunServer&) = delete;

    QString Address() const { return m_address; }
    quint16 Port() const { return m_port; }
    // Datagrams received so far.
    int Received() const { return m_received.load(); }

private:
    void Run();
    void Answer(const unsigned char* request, size_t size, const void* from);

    Behaviour m_behaviour;
    QString m_address;
    std::chrono::milliseconds m_delay;
    int m_fd = -1;
    int m_strayFd = -1;
    quint16 m_port = 0;
    std::atomic<int> m_received{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace HDS::Loopback
