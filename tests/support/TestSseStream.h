#pragma once
// Builds the text of a server-sent-event stream for the loopback server:
// events, comments, ids and retry lines, to be sent whole or cut into pieces
// at any byte.

#include <string>
#include <vector>

namespace HDS::Test {

class TestSseStream {
public:
    // "event:" (when type is not empty), one "data:" line per line of data,
    // "id:" (when given), then the empty line that ends the event.
    TestSseStream& Event(const std::string& type, const std::string& data, const std::string& id = {});
    TestSseStream& Comment(const std::string& text);
    TestSseStream& Retry(const std::string& value);
    // Any text as it is.
    TestSseStream& Raw(const std::string& text);

    const std::string& Text() const { return m_text; }
    // The text cut into pieces of at most n bytes.
    std::vector<std::string> Pieces(size_t n) const;

private:
    std::string m_text;
};

} // namespace HDS::Test
