/*
 * Turns a cookie jar into a full set of client options and hands them to the base class
 * constructor.
 */
#include "Net/HttpUtil.h"

#include "Net/DnsResolver.h"

namespace HDS::Client {

// MakeOptions runs before the base is built, which works because it is static and touches no
// member.
HttpUtil::EphemeralHttpClient::EphemeralHttpClient(std::shared_ptr<Http::CookieJar> cookieJar)
    : Http::HttpClient(MakeOptions(std::move(cookieJar)))
{
}

Http::HttpClientOptions HttpUtil::EphemeralHttpClient::MakeOptions(std::shared_ptr<Http::CookieJar> cookieJar)
{
    Http::HttpClientOptions options;
    options.useProxy = true;
    options.cookieJar = std::move(cookieJar);
    options.followRedirects = true;
    options.maxRedirects = Http::HttpClientOptions::DefaultMaxRedirects;
    options.transferLimit = Http::HttpClientOptions::DefaultTransferLimit;
    options.defaultHeaders.Add("Cache-Control", "no-cache");
    options.resolve = DnsResolver::ConnectStep();
    return options;
}

} // namespace HDS::Client
