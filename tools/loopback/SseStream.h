#pragma once
// Builds the text of a server-sent-event stream for the loopback server:
// events, comments, ids and retry lines, to be sent whole or cut into pieces
// at any byte.

#include <string>
#include <vector>

namespace HDS::Loopback {

class SseStream {
public:
    // "event:" (when type is not empty), one "data:" line per line of data,
    // "id:" (when given), then the empty line that ends the event.
    SseStream& Event(const std::string& type, const std::string& data, const std::string& id = {});
    SseStream& Comment(const std::string& text);
    SseStream& Retry(const std::string& value);
    // Any text as it is.
    SseStream& Raw(const std::string& text);

    const std::string& Text() const { return m_text; }
    // The text cut into pieces of at most n bytes.
    std::vector<std::string> Pieces(size_t n) const;

private:
    std::string m_text;
};

} // namespace HDS::Loopback
