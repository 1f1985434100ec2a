#include "SignalConnector.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <string>
#include <utility>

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
    const auto results = ipv4Only
        ? co_await resolver.async_resolve(tcp::v4(), host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec))
        : co_await resolver.async_resolve(host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
    if (aborted) throw boost::system::system_error(asio::error::operation_aborted);
    if (ec) throw boost::system::system_error(ec);
    if (results.empty()) throw boost::system::system_error(asio::error::host_not_found);

    boost::system::error_code last = asio::error::host_not_found;
    for (const auto& entry : results) {
        socket.close(ec);
        socket.open(entry.endpoint().protocol(), ec);
        if (ec) {
            last = ec;
            continue;
        }
        co_await socket.async_connect(entry.endpoint(), asio::redirect_error(asio::use_awaitable, ec));
        if (aborted) throw boost::system::system_error(asio::error::operation_aborted);
        if (!ec) co_return std::move(socket);
        last = ec;
    }
    socket.close(ec);
    throw boost::system::system_error(last);
}

} // namespace HDS::Client::ParsecTypes
