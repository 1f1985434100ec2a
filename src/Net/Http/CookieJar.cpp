#include "Net/Http/CookieJar.h"

#include <curl/curl.h>

namespace HDS::Client::Http {

CookieJar::CookieJar() : m_share(curl_share_init())
{
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieJar::~CookieJar() { curl_share_cleanup(m_share); }

} // namespace HDS::Client::Http
