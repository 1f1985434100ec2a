// The update host: the files of the update folder (the package and manifest
// that the program's --package mode writes) at /update/NAME, read at each
// request so that a manifest edited by hand counts at once. Only plain file
// names in that folder are served; anything else is 404.

#include "LocalService.h"
#include "ServiceLog.h"
#include "loopback/HttpServer.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::LocalService {

using Loopback::HttpReply;
using Loopback::HttpRequest;

namespace {

constexpr const char* Prefix = "/update/";

// A name of the folder itself: no path, no hidden file, nothing to escape.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
                        || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The whole file, when it is a plain file (a link is not followed).
bool ReadPlainFile(const std::string& path, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out.clear();
        out.reserve(static_cast<size_t>(st.st_size));
        char buffer[65'536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

std::string ContentType(const std::string& name)
{
    auto endsWith = [&](const char* ext) {
        const std::string e(ext);
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".json")) return "application/json; charset=utf-8";
    if (endsWith(".zip")) return "application/zip";
    return "application/octet-stream";
}

} // namespace

void LocalService::InstallUpdateHost()
{
    if (m_options.updateDir.empty()) return;
    m_api->RoutePrefix("GET", Prefix, [folder = m_options.updateDir](const HttpRequest& req, HttpReply& r) {
        const std::string name = req.path.substr(std::string(Prefix).size());
        std::string body;
        if (!IsPlainName(name) || !ReadPlainFile(folder + "/" + name, body)) {
            r.status = 404;
            r.AddHeader("Content-Type", "text/plain; charset=utf-8");
            r.body = "not found\n";
            ServiceLog::Info("Update host: " + req.path + " not found");
            return;
        }
        r.status = 200;
        r.AddHeader("Content-Type", ContentType(name));
        r.AddHeader("Cache-Control", "no-store");
        r.body = std::move(body);
        ServiceLog::Info("Update host: served " + name + " (" + std::to_string(r.body.size()) + " bytes)");
    });
}

} // namespace HDS::LocalService
