/*
 * Turns an install record into lines of text and back. Write escapes the free-text values and puts
 * one key on each line; Read splits each line at its first space and undoes the escaping, so both
 * must agree on keys and outcome words. Read rejects the whole record over one malformed value or
 * a missing or unknown outcome.
 */
#include "Updater/InstallRecord.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sstream>
#include <unistd.h>

namespace HDS::Client {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Loops because write may take only part of the text or be interrupted by a signal; a return of 0
// counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string InstallRecord::Escape(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative where char is signed: they
        // would pass the < 0x20 test and index hex below its start.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7F) {
            // A newline (0x0A) gives digits 0 and 10, so it becomes "%0A".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> InstallRecord::Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%41" has size 3 and passes at i = 0, "%4" has size 2 and is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<InstallRecord> InstallRecord::Read(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > 1'000'000) break;
    }
    ::close(fd);

    InstallRecord r;
    bool haveOutcome = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // A line without a space is a key with an empty value. Unknown keys are skipped below, but
        // their values must still unescape.
        const std::optional<std::string> value
            = Unescape(space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1));
        if (!value) return std::nullopt;
        if (key == "outcome") {
            if (*value == "installed") r.outcome = Outcome::Installed;
            else if (*value == "failed") r.outcome = Outcome::Failed;
            else return std::nullopt;
            haveOutcome = true;
        } else if (key == "version") {
            r.version = *value;
        } else if (key == "build") {
            r.build = *value;
        } else if (key == "reason") {
            r.reason = *value;
        } else if (key == "shown") {
            r.shown = *value == "1";
        }
    }
    if (!haveOutcome) return std::nullopt;
    return r;
}

bool InstallRecord::Write(const std::string& path) const
{
    std::string text = std::string("outcome ") + (outcome == Outcome::Installed ? "installed" : "failed") + "\n";
    // An absent version or build gets no line, so it reads back as absent, not as empty text.
    if (version) text += "version " + Escape(*version) + "\n";
    if (build) text += "build " + Escape(*build) + "\n";
    text += "reason " + Escape(reason) + "\n";
    text += std::string("shown ") + (shown ? "1" : "0") + "\n";

    // Beside the target, so the rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace HDS::Client
