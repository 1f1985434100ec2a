/*
 * Builds server-sent-event text by appending to one string. The appending methods return the
 * stream itself, so calls chain, and the text keeps call order.
 */
#include "SseStream.h"

#include <sstream>

namespace HDS::Loopback {

SseStream& SseStream::Event(const std::string& type, const std::string& data, const std::string& id)
{
    if (!type.empty()) m_text += "event: " + type + "\n";
    std::stringstream lines(data);
    std::string line;
    bool any = false;
    // A trailing newline adds no extra line: "a\nb\n" gives two data lines, "a" and "b".
    while (std::getline(lines, line)) {
        m_text += "data: " + line + "\n";
        any = true;
    }
    if (!any) m_text += "data:\n";
    if (!id.empty()) m_text += "id: " + id + "\n";
    m_text += "\n";
    return *this;
}

SseStream& SseStream::Comment(const std::string& text)
{
    m_text += ":" + text + "\n";
    return *this;
}

SseStream& SseStream::Retry(const std::string& value)
{
    m_text += "retry: " + value + "\n";
    return *this;
}

SseStream& SseStream::Raw(const std::string& text)
{
    m_text += text;
    return *this;
}

std::vector<std::string> SseStream::Pieces(size_t n) const
{
    std::vector<std::string> out;
    // n must be at least 1, because it is the loop's step.
    for (size_t i = 0; i < m_text.size(); i += n) out.push_back(m_text.substr(i, n));
    return out;
}

} // namespace HDS::Loopback
