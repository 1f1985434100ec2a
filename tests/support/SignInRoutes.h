#pragma once
// The service's sign-in as most screen tests need it: the sign-in route
// answering 200 with an account and a session cookie, and an event stream
// that stays open.

#include "TestHttpServer.h"

#include <cstdint>
#include <string>

namespace HDS::Test {

inline void ServeSignIn(TestHttpServer& server, const std::string& name = "tester", std::int64_t balance = 1000)
{
    server.Route("POST", "/api/client/auth", [name, balance](const TestHttpRequest&, TestHttpReply& r) {
        r.SetCookie("sid=session-1; Path=/");
        r.AddHeader("Content-Type", "application/json");
        r.body = R"({"account":{"id":7,"name":")" + name + R"(","balance":)" + std::to_string(balance) +
                 R"(},"inSession":false})";
    });
    server.Route("GET", "/api/client/sse", [](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Content-Type", "text/event-stream");
        r.pieces = {":hello\n"};
        r.holdAfterPieces = true;
    });
}

} // namespace HDS::Test
