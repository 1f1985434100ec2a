#pragma once
// Factory of the short-lived HTTP clients (the self-updater's downloads).

#include "Net/Http/HttpClient.h"

#include <memory>

namespace HDS::Client {

class HttpUtil {
public:
    // A client whose connect step is DnsResolver's; redirects followed (up to
    // 50); cookies kept in the given jar only (without one none are sent or
    // stored); the environment's proxy settings apply; every request carries
    // "Cache-Control: no-cache"; the whole-transfer limit is 100 s until the
    // user sets another with SetTransferLimit. The user owns and destroys it.
    class EphemeralHttpClient : public Http::HttpClient {
    public:
        explicit EphemeralHttpClient(std::shared_ptr<Http::CookieJar> cookieJar = nullptr);

        static Http::HttpClientOptions MakeOptions(std::shared_ptr<Http::CookieJar> cookieJar);
    };
};

} // namespace HDS::Client
