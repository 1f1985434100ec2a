#include "Client/SseParser.h"

#include <limits>

namespace HDS::Client {

std::vector<SseParser::Event> SseParser::Feed(const QByteArray& piece)
{
    std::vector<Event> out;
    qsizetype i = 0;
    if (!m_started) {
        m_line.append(piece);
        if (m_line.size() < 3 && QByteArray("\xEF\xBB\xBF").startsWith(m_line)) return out;
        m_started = true;
        QByteArray pending = std::move(m_line);
        m_line.clear();
        if (pending.startsWith("\xEF\xBB\xBF")) pending.remove(0, 3);
        return Feed(pending);
    }
    for (; i < piece.size(); ++i) {
        const char c = piece[i];
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n') continue; // the LF of a CRLF pair
        }
        if (c == '\r' || c == '\n') {
            m_afterCr = c == '\r';
            Line(m_line, out);
            m_line.clear();
        } else {
            m_line.append(c);
        }
    }
    return out;
}

void SseParser::Line(const QByteArray& line, std::vector<Event>& out)
{
    if (line.isEmpty()) {
        if (m_hasData) {
            Event e;
            e.type = m_type.isEmpty() ? QStringLiteral("message") : QString::fromUtf8(m_type);
            e.data = QString::fromUtf8(m_data);
            e.id = m_id;
            e.retryMs = m_retry;
            out.push_back(std::move(e));
            m_id.reset();
            m_retry.reset();
        }
        m_type.clear();
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (line.startsWith(':')) return;
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon < 0 ? line : line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' ')) value.remove(0, 1);
    if (name == "event") {
        m_type = value;
    } else if (name == "data") {
        if (m_hasData) m_data.append('\n');
        m_data.append(value);
        m_hasData = true;
    } else if (name == "id") {
        if (!value.contains('\0')) m_id = QString::fromUtf8(value);
    } else if (name == "retry") {
        if (value.isEmpty()) return;
        // A value too large for the type stays at its largest: the stream
        // decides only how long to wait, and no wait is that long anyway.
        constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
        int64_t ms = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return;
            const int digit = c - '0';
            ms = ms > (kMax - digit) / 10 ? kMax : ms * 10 + digit;
        }
        m_retry = ms;
    }
}

} // namespace HDS::Client
