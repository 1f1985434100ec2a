#pragma once
// A loopback update host: serves {package}.json and {package}.zip from a
// folder (read at each request), at "/name" and "//name", each file in a mode
// of its own: served whole with a length, chunked, broken off, stalled, 404,
// 500, the JSON literal null, or redirected to a plain-http outside host;
// and, per file, a pause before the reply.

#include "TestHttpServer.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace HDS::Test {

class UpdateHost {
public:
    enum class Mode { Serve, Chunked, BrokenBody, Stalled, NotFound, ServerError, JsonNull, RedirectInsecure };

    explicit UpdateHost(std::string folder, std::string package = "halvoradesk-client");

    // "http://127.0.0.1:{port}".
    std::string BaseUrl() const;
    // An address on which nothing listens.
    static std::string RefusedUrl();

    // extension: ".json" or ".zip".
    void SetMode(const std::string& extension, Mode mode);
    // Piece size and pause of the chunked, broken and stalled modes.
    void SetPieces(size_t size, std::chrono::milliseconds delay);
    // A pause before that file's reply begins (a host slow to answer).
    void SetDelay(const std::string& extension, std::chrono::milliseconds delay);
    // Requests for that file, at either path.
    size_t Count(const std::string& extension) const;

    TestHttpServer& Server() { return m_server; }

private:
    void Serve(const std::string& extension, TestHttpReply& reply);

    std::string m_folder;
    std::string m_package;
    mutable std::mutex m_mutex;
    std::map<std::string, Mode> m_modes;
    std::map<std::string, std::chrono::milliseconds> m_delays;
    size_t m_pieceSize = 16 * 1024;
    std::chrono::milliseconds m_pieceDelay{0};
    TestHttpServer m_server;
};

} // namespace HDS::Test
