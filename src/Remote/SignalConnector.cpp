#include "SignalConnector.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <string>
#include <utility>
#include <vector>

namespace HDS::Client::ParsecTypes {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

asio::awaitable<tcp::socket> SignalConnector::ConnectTcp(std::string host, uint16_t port, bool ipv4Only, std::function<void()>& abort)
{
    auto ex = co_await asio::this_coro::executor;
    tcp::resolver resolver(ex);
    tcp::socket socket(ex);
    bool aborted = false;
    abort = [&] {
        aborted = true;
        resolver.cancel();
        boost::system::error_code ignored;
        socket.close(ignored);
    };
    struct Clear {
        std::function<void()>& f;
        ~Clear() { f = nullptr; }
    } clear{abort};

    boost::system::error_code ec;
    const std::string service = std::to_string(port);
    tcp::resolver::results_type results;
    if (ipv4Only)
        results = co_await resolver.async_resolve(tcp::v4(), host, service, asio::redirect_error(asio::use_awaitable, ec));
    else
        results = co_await resolver.async_resolve(host, service, asio::redirect_error(asio::use_awaitable, ec));
    if (aborted) throw boost::system::system_error(asio::error::operation_aborted);
    if (ec) throw boost::system::system_error(ec);
    if (results.empty()) throw boost::system::system_error(asio::error::host_not_found);

    // Plain copies and an index loop: g++ 12 mishandles a range-for whose body
    // suspends and returns from the coroutine.
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
    boost::system::error_code last = asio::error::host_not_found;
    bool connected = false;
    for (std::size_t i = 0; i < endpoints.size() && !connected; ++i) {
        socket.close(ec);
        socket.open(endpoints[i].protocol(), ec);
        if (ec) {
            last = ec;
            continue;
        }
        co_await socket.async_connect(endpoints[i], asio::redirect_error(asio::use_awaitable, ec));
        if (aborted) throw boost::system::system_error(asio::error::operation_aborted);
        if (ec) last = ec;
        else connected = true;
    }
    if (!connected) {
        socket.close(ec);
        throw boost::system::system_error(last);
    }
    co_return std::move(socket);
}

} // namespace HDS::Client::ParsecTypes
