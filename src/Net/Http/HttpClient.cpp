/*
 * Starts requests and carries each one to its reply. OpenStream and Send pass shared pointers to
 * the pool and the options into a static coroutine, which validates the request, builds an
 * HttpStream and calls its Advance until it reports Opened. Between calls it awaits whatever the
 * returned step names. OpenStream then hands over the stream with its body unread, while Send
 * collects the body first. A request that fails a check throws inside the coroutine, so the caller
 * sees the error when awaiting the task.
 */
#include "Net/Http/HttpClient.h"

#include "Net/Http/CurlMulti.h"
#include "Net/Http/HttpError.h"

namespace HDS::Client::Http {

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::make_shared<const HttpClientOptions>(std::move(options))),
      m_multi(std::make_shared<CurlMulti>(*m_options))
{
}

// Releasing the pointer would not be enough: waiting coroutines share the pool and keep it alive,
// so it has to be told to shut down.
HttpClient::~HttpClient() { m_multi->Shutdown(); }

void HttpClient::SetTransferLimit(std::chrono::milliseconds limit)
{
    // Running requests share the old options object. Replacing it by a changed copy leaves their
    // limit as it was when they began.
    auto copy = std::make_shared<HttpClientOptions>(*m_options);
    copy->transferLimit = limit;
    m_options = std::move(copy);
}

void HttpClient::Validate(const HttpRequest& request, const HttpHeaders& defaultHeaders)
{
    // QUrl accepts a relative address such as "/path" as valid, so the host and the scheme are
    // checked separately.
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || request.url.host().isEmpty()
        || (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0
            && scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0))
        throw HttpError(HttpError::Kind::InvalidRequest, "Not an absolute http(s) URL: " + request.url.toString().toStdString());
    // A method follows the same token rule as a header name, so a space or a line break cannot get
    // into the request line.
    if (!HttpHeaders::IsValidName(request.method))
        throw HttpError(HttpError::Kind::InvalidRequest, "Invalid request method");
    // The defaults are checked along with the request's own fields, since StartTransfer merges
    // both into one list.
    for (const HttpHeaders* headers : {&defaultHeaders, &request.headers}) {
        for (const auto& [name, value] : headers->Fields()) {
            if (!HttpHeaders::IsValidName(name))
                throw HttpError(HttpError::Kind::InvalidRequest, "Invalid header name");
            if (!HttpHeaders::IsValidValue(value))
                throw HttpError(HttpError::Kind::InvalidRequest,
                                "Invalid value for header " + name.toStdString() + ": CR, LF and NUL are not allowed");
        }
    }
}

QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::OpenStream(HttpRequest request)
{
    return OpenOn(m_multi, m_options, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::Send(HttpRequest request)
{
    return SendOn(m_multi, m_options, std::move(request));
}

// Both coroutines hold the pool and the options by shared pointer and never
// touch the client itself, so a client destroyed while they wait leaves
// nothing dangling: they resume, see the pool shut down and fail. Each is the
// request's only coroutine frame (a resolve step adds its own): the stream's
// steps between two waits are plain calls.
QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::OpenOn(std::shared_ptr<CurlMulti> multi,
                                                           std::shared_ptr<const HttpClientOptions> options,
                                                           HttpRequest request)
{
    Validate(request, options->defaultHeaders);
    std::unique_ptr<HttpStream> stream(new HttpStream(std::move(multi), std::move(options), std::move(request)));
    for (;;) {
        // A wake-up promises no progress: Advance looks at the state again and may simply ask for
        // another wait. After Resolve, the stored addresses let the next call go on to the
        // transfer.
        const HttpStream::Step step = stream->Advance();
        if (step == HttpStream::Step::Opened) break;
        if (step == HttpStream::Step::Resolve) co_await stream->ResolveHop();
        else co_await stream->m_signal;
    }
    co_return stream;
}

QCoro::Task<HttpResponse> HttpClient::SendOn(std::shared_ptr<CurlMulti> multi,
                                             std::shared_ptr<const HttpClientOptions> options, HttpRequest request)
{
    Validate(request, options->defaultHeaders);
    HttpStream stream(std::move(multi), std::move(options), std::move(request));
    for (;;) {
        const HttpStream::Step step = stream.Advance();
        if (step == HttpStream::Step::Opened) break;
        if (step == HttpStream::Step::Resolve) co_await stream.ResolveHop();
        else co_await stream.m_signal;
    }
    // The response is filled only as the body completes. A failure midway throws out of TakeRest,
    // so the caller never gets a truncated reply.
    HttpResponse response;
    while (!stream.TakeRest(response.body)) co_await stream.m_signal;
    response.status = stream.Status();
    response.headers = stream.Headers();
    response.url = stream.Url();
    co_return response;
}

} // namespace HDS::Client::Http
