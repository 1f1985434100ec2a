#pragma once
// A complete reply: status, header fields of the final hop, body.

#include "Net/Http/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

namespace HDS::Client::Http {

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The address of the final hop after redirects.
    QUrl url;

    bool IsSuccess() const { return status >= 200 && status <= 299; }
};

} // namespace HDS::Client::Http
