#pragma once
// The tests' names for the loopback HTTP server.

#include "loopback/HttpServer.h"

namespace HDS::Test {
using TestHttpServer = Loopback::HttpServer;
using TestHttpRequest = Loopback::HttpRequest;
using TestHttpReply = Loopback::HttpReply;
} // namespace HDS::Test
