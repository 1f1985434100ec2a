#include "Client/SseParser.h"

#include "Core/Log.h"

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
            if (m_lineTooLong) {
                // The dropped line is no empty line: the event goes on.
                m_lineTooLong = false;
            } else {
                Line(m_line, out);
            }
            m_line.clear();
        } else if (!m_lineTooLong) {
            if (m_line.size() >= MaxLineBytes) {
                Log::Warn("[SSE] dropped a line longer than {0} bytes", static_cast<long long>(MaxLineBytes));
                m_lineTooLong = true;
                // An event missing one of its lines is not handed over; a
                // comment is no part of it.
                if (!m_line.startsWith(':')) m_dropEvent = true;
                m_line.clear();
                m_line.squeeze();
            } else {
                m_line.append(c);
            }
        }
    }
    return out;
}

void SseParser::AppendData(const QByteArray& value)
{
    const bool first = !m_hasData;
    m_hasData = true;
    if (m_dropEvent) return;
    if (m_data.size() + (first ? 0 : 1) + value.size() > MaxDataBytes) {
        Log::Warn("[SSE] dropped an event whose data exceeds {0} bytes", static_cast<long long>(MaxDataBytes));
        m_dropEvent = true;
        m_data.clear();
        m_data.squeeze();
        return;
    }
    if (!first) m_data.append('\n');
    m_data.append(value);
}

void SseParser::Line(const QByteArray& line, std::vector<Event>& out)
{
    if (line.isEmpty()) {
        if (m_hasData && !m_dropEvent) {
            Event e;
            // Judged after decoding: a type of only a byte-order mark (which
            // decoding drops) reads as empty too.
            const QString type = QString::fromUtf8(m_type);
            e.type = type.isEmpty() ? QStringLiteral("message") : type;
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
        m_dropEvent = false;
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
        AppendData(value);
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
