#pragma once
// An HTTP/1.1 client on libcurl. Each client has its own connection pool and,
// when its options give one, its cookie jar; destroying the client ends every
// request still running on it (their callers get HttpError ClientDisposed)
// and drops its pool. Redirects are followed here rather than by curl, so that
// every hop's host goes through the client's resolve step.
//
// Threading: a client belongs to the thread that made it, which must run a Qt
// event loop; call Send and OpenStream on that thread and await them there.
// The cancel signal of a request may be fired from any thread.

#include "Net/Http/HttpClientOptions.h"
#include "Net/Http/HttpRequest.h"
#include "Net/Http/HttpResponse.h"
#include "Net/Http/HttpStream.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace HDS::Client::Http {

class CurlMulti;

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the whole reply. Any status is a reply, not
    // a failure. Throws HttpError.
    QCoro::Task<HttpResponse> Send(HttpRequest request);
    // Sends the request and yields once the final reply's headers have come.
    QCoro::Task<std::unique_ptr<HttpStream>> OpenStream(HttpRequest request);

    const HttpClientOptions& Options() const { return *m_options; }
    // Changes the whole-transfer limit of later requests.
    void SetTransferLimit(std::chrono::milliseconds limit);

    // Checks the URL and every header before anything is sent.
    static void Validate(const HttpRequest& request, const HttpHeaders& defaultHeaders);

private:
    static QCoro::Task<std::unique_ptr<HttpStream>> OpenOn(std::shared_ptr<CurlMulti> multi,
                                                          std::shared_ptr<const HttpClientOptions> options,
                                                          HttpRequest request);
    static QCoro::Task<HttpResponse> SendOn(std::shared_ptr<CurlMulti> multi,
                                            std::shared_ptr<const HttpClientOptions> options, HttpRequest request);

    std::shared_ptr<const HttpClientOptions> m_options;
    std::shared_ptr<CurlMulti> m_multi;
};

} // namespace HDS::Client::Http
