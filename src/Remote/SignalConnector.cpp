/*
 * Resolves a host and opens a TCP connection to it as one coroutine step. The callback of
 * DnsResolver is turned into something a coroutine can await, and a cancel token shared with the
 * caller's abort function can end the attempt from outside.
 */
#include "SignalConnector.h"

#include "Net/DnsResolver.h"
#include "Net/Http/CancelToken.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <utility>

namespace HDS::Client::ParsecTypes {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

asio::awaitable<tcp::socket> SignalConnector::ConnectTcp(std::string host, uint16_t port, std::function<void()>& abort)
{
    auto ex = co_await asio::this_coro::executor;
    tcp::socket socket(ex);
    const auto cancel = Http::CancelToken::Create();
    abort = [cancel] { cancel.Cancel(); };
    // Empties abort on every way out, including the exception that a failed or cancelled connect
    // raises at the co_await.
    struct Clear {
        std::function<void()>& f;
        ~Clear() { f = nullptr; }
    } clear{abort};

    // The resolver calls back on the socket's executor, once; the time-out is
    // the caller's, so none is given here.
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(
        [&](auto handler) {
            // The completion handler can only be moved; holding it through a shared pointer keeps
            // the callback copyable.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            DnsResolver::ConnectAsync(socket, QString::fromStdString(host), port, std::chrono::milliseconds::zero(), cancel,
                                      [shared](boost::system::error_code ec) { (*shared)(ec); });
        },
        asio::use_awaitable);
    co_return std::move(socket);
}

} // namespace HDS::Client::ParsecTypes
