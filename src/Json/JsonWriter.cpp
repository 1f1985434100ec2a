/*
 * Appends JSON text piece by piece to one string. BeforeValue decides about the comma for every
 * name and value, using a stack with one flag per open container and a mark that a name was just
 * written. Callers must close each container they open and follow each name with one value, since
 * nothing here checks the order.
 */
#include "Json/JsonWriter.h"

#include "Json/ApiJson.h"

#include <charconv>
#include <cmath>

namespace HDS::Client {

void JsonWriter::BeforeValue()
{
    // The comma was already settled when the name was written, so its value gets none. In
    // {"a":1,"b":2} the comma comes from Name("b").
    if (m_afterName) {
        m_afterName = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

void JsonWriter::BeginObject()
{
    BeforeValue();
    m_out += '{';
    // Pushed after BeforeValue, which must still see the flag of the enclosing container.
    m_first.push_back(true);
}

void JsonWriter::EndObject()
{
    m_out += '}';
    // Needs a matching Begin call, as popping an empty stack is undefined.
    m_first.pop_back();
}

void JsonWriter::BeginArray()
{
    BeforeValue();
    m_out += '[';
    m_first.push_back(true);
}

void JsonWriter::EndArray()
{
    m_out += ']';
    m_first.pop_back();
}

void JsonWriter::Name(std::string_view name)
{
    BeforeValue();
    m_out += '"';
    m_out += name;
    m_out += "\":";
    m_afterName = true;
}

void JsonWriter::Null()
{
    BeforeValue();
    m_out += "null";
}

void JsonWriter::Bool(bool v)
{
    BeforeValue();
    m_out += v ? "true" : "false";
}

void JsonWriter::Int(int64_t v)
{
    BeforeValue();
    // The longest int64_t takes 20 characters with its sign. std::to_chars adds no terminator, so
    // the end pointer sets the length.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, r.ptr);
}

void JsonWriter::Double(double v)
{
    // JSON has no form for the non-finite values; they go out as null
    // rather than as text no reader would accept.
    if (!std::isfinite(v)) {
        // Null calls BeforeValue itself. Calling it here too would write a second comma or use up
        // the name mark early.
        Null();
        return;
    }
    BeforeValue();
    char buf[32];
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // double, so 0.1 goes out as 0.1.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, r.ptr);
}

void JsonWriter::Text(const QString& v)
{
    if (v.isNull()) {
        Null();
        return;
    }
    BeforeValue();
    AppendEscaped(m_out, v);
}

void JsonWriter::DateTime(const QDateTime& v)
{
    if (!v.isValid()) {
        Null();
        return;
    }
    BeforeValue();
    m_out += '"';
    m_out += ApiJson::FormatDateTime(v);
    m_out += '"';
}

void JsonWriter::OptInt(const std::optional<int32_t>& v)
{
    if (v)
        Int(*v);
    else
        Null();
}

void JsonWriter::OptDouble(const std::optional<double>& v)
{
    if (v)
        Double(*v);
    else
        Null();
}

void JsonWriter::AppendEscaped(std::string& out, const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '"': case '<': case '>': case '&': case '\'': case '+': case '`':
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
                continue;
            }
        }
        out += "\\u";
        out += hex[(c >> 12) & 0xF];
        out += hex[(c >> 8) & 0xF];
        out += hex[(c >> 4) & 0xF];
        out += hex[c & 0xF];
    }
    out += '"';
}

} // namespace HDS::Client
