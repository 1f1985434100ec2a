#pragma once
// Decodes a text/event-stream body as it arrives, by the rules of the HTML
// standard's server-sent events: lines end with LF, CR or CRLF (also when the
// pair is split across two pieces), a line beginning with ":" is a comment,
// "field: value" drops one blank after the colon, "data" lines are joined
// with LF, "id" is ignored when it holds NUL, "retry" counts only when it is
// ASCII digits, and an empty line hands over the event when it had data.
// A line longer than MaxLineBytes, or an event whose data grows past
// MaxDataBytes, is dropped (and logged) together with the event it belongs
// to, and decoding goes on: what the service sends is never held without
// bound.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace HDS::Client {

class SseParser {
public:
    static constexpr qsizetype MaxLineBytes = 1 << 20;
    static constexpr qsizetype MaxDataBytes = 1 << 20;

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
    void AppendData(const QByteArray& value);

    QByteArray m_line;
    bool m_lineTooLong = false; // the rest of the current line is skipped
    bool m_afterCr = false;
    bool m_started = false; // the optional byte-order mark has been looked at
    QByteArray m_type;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_dropEvent = false; // the current event lost a part: dropped at its end
    std::optional<QString> m_id;
    std::optional<int64_t> m_retry;
};

} // namespace HDS::Client
