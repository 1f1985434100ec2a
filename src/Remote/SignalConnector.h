#pragma once
// The TCP connect step of the signalling connection: the program's own
// resolver picks the addresses, the same way as for its HTTP connections.

#include <utility> // boost::asio::awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace HDS::Client::ParsecTypes {

class SignalConnector {
public:
    // Resolves host to its IPv4 addresses through DnsResolver (a literal and
    // "localhost" need no lookup) and connects to them in order, returning the
    // first socket that connects. While it runs, `abort` holds a function that
    // ends it at once (time-out or cancellation); it is emptied before
    // returning. Throws boost::system::system_error when no address connects
    // or when aborted.
    static boost::asio::awaitable<boost::asio::ip::tcp::socket> ConnectTcp(std::string host, uint16_t port,
                                                                           std::function<void()>& abort);
};

} // namespace HDS::Client::ParsecTypes
