#pragma once
// Decodes a text/event-stream body as it arrives, by the rules of the HTML
// standard's server-sent events: lines end with LF, CR or CRLF (also when the
// pair is split across two pieces), a line beginning with ":" is a comment,
// "field: value" drops one blank after the colon, "data" lines are joined
// with LF, "id" is ignored when it holds NUL, "retry" counts only when it is
// ASCII digits, and an empty line hands over the event when it had data.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace HDS::Client {

class SseParser {
public:
    struct Event {
        QString type; // "message" when the event named none
        QString data;
        std::optional<QString> id;          // the id field given since the previous event
        std::optional<int64_t> retryMs;     // the retry field given since the previous event
    };

    // Feeds one piece of the body; yields the events it completes, in order.
    std::vector<Event> Feed(const QByteArray& piece);

private:
    void Line(const QByteArray& line, std::vector<Event>& out);

    QByteArray m_line;
    bool m_afterCr = false;
    bool m_started = false; // the optional byte-order mark has been looked at
    QByteArray m_type;
    QByteArray m_data;
    bool m_hasData = false;
    std::optional<QString> m_id;
    std::optional<int64_t> m_retry;
};

} // namespace HDS::Client
