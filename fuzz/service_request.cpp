// The local service's request handling: the input is the raw bytes a client
// sends on one connection (one request, several pipelined, or a broken one),
// then it closes its side. They go through the real listener, parser and
// routes of one service whose state lives in a temporary folder. No reply
// may be a 500 (a handler that broke), and the service goes on answering.

#include "FuzzCheck.h"
#include "LocalService.h"
#include "ServiceLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using HDS::LocalService::LocalService;
using HDS::LocalService::ServiceOptions;
using namespace std::chrono_literals;

namespace {

struct Service {
    std::string folder;
    std::unique_ptr<LocalService> service;

    Service()
    {
        char dir[] = "/tmp/hds-fuzz-service-XXXXXX";
        folder = ::mkdtemp(dir);
        HDS::LocalService::ServiceLog::SetQuiet(true);
        ServiceOptions o;
        o.stateDir = folder;
        o.queue = 0ms;
        o.boot = 0ms;
        o.billingTick = 50ms;
        o.broadcastDelay = 0ms;
        o.hashIterations = 1000;
        // A broken request ends fast: the fuzzer's input is all there is.
        o.headerLimit = 500ms;
        o.bodyLimit = 500ms;
        o.idleLimit = 500ms;
        o.writeLimit = 2s;
        o.relayWait = 500ms;
        service = std::make_unique<LocalService>(o);
        service->Start();
    }
    ~Service()
    {
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Service& TheService()
{
    static Service s;
    return s;
}

// Each exchange leaves its connection in TIME_WAIT for a minute, and at a few
// hundred inputs a second one source address runs out of ports (connect then
// fails with EADDRNOTAVAIL), sooner still beside other loopback users. Every
// 127/8 address is this host, so each connection comes from the next one.
void BindNextSourceAddress(int fd)
{
    static uint32_t next = 0;
    const uint32_t n = next++ % 0xFFFFFE;
    const int noPort = 1;
    // The port is picked at connect(), by the whole four-tuple.
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (n + 1));
    FUZZ_CHECK(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0);
}

// Sends the bytes on a fresh connection, closes our side, and reads until
// the service closes its own.
std::string Exchange(uint16_t port, std::string_view bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    BindNextSourceAddress(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0);
    std::string reply;
    char buffer[65536];
    size_t sent = 0;
    if (bytes.empty()) ::shutdown(fd, SHUT_WR);
    // Written and read together: a large reply must not block a large input.
    while (true) {
        pollfd p{fd, static_cast<short>(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        if ((p.revents & POLLOUT) && sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
            if (sent == bytes.size()) ::shutdown(fd, SHUT_WR);
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int runs = 0;
    Service& s = TheService();
    const uint16_t port = s.service->ApiPort();
    const std::string reply = Exchange(port, HDS::Fuzz::Text(data, size));
    FUZZ_CHECK(reply.find("HTTP/1.1 500") == std::string::npos);
    // Now and then: the service still answers a plain request.
    if (++runs % 256 == 0) {
        const std::string check = Exchange(port, "GET /api/public/host-gateways HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        FUZZ_CHECK(check.rfind("HTTP/1.1 200", 0) == 0);
    }
    return 0;
}
