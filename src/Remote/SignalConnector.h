#pragma once
// The TCP connect step of the signalling connection, kept in one place so the
// program's own resolver can take it over.

#include <utility> // boost::asio::awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace HDS::Client::ParsecTypes {

class SignalConnector {
public:
    // Resolves host (IPv4 addresses only when ipv4Only) and connects to the
    // addresses in the order given, returning the first socket that connects.
    // While it runs, `abort` holds a function that ends it at once (time-out or
    // cancellation); it is emptied before returning. Throws
    // boost::system::system_error when no address connects or when aborted.
    static boost::asio::awaitable<boost::asio::ip::tcp::socket> ConnectTcp(std::string host, uint16_t port, bool ipv4Only,
                                                                           std::function<void()>& abort);
};

} // namespace HDS::Client::ParsecTypes
