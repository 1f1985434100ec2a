/*
 * Scans a plain list for each lookup, replacement or removal, ignoring case in names but keeping
 * their spelling and allowing repeated fields.
 */
#include "Net/Http/HttpHeaders.h"

namespace HDS::Client::Http {

void HttpHeaders::Set(const QByteArray& name, const QByteArray& value)
{
    // The new field goes to the end: setting A on the list A, B gives B, A.
    Remove(name);
    Add(name, value);
}

void HttpHeaders::Remove(const QByteArray& name)
{
    m_fields.removeIf([&](const Field& f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> HttpHeaders::Value(const QByteArray& name) const
{
    // An absent field gives nullopt, which keeps it distinct from one whose value is empty.
    for (const auto& f : m_fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return f.second;
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::Values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& f : m_fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) out.append(f.second);
    return out;
}

bool HttpHeaders::IsValidName(const QByteArray& name)
{
    if (name.isEmpty()) return false;
    // The length passed to find leaves out the literal's closing NUL, which would otherwise count
    // as an allowed character.
    static constexpr char kSpecials[] = "!#$%&'*+-.^_`|~";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alnum && !std::char_traits<char>::find(kSpecials, sizeof(kSpecials) - 1, c)) return false;
    }
    return true;
}

bool HttpHeaders::IsValidValue(const QByteArray& value)
{
    for (char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

} // namespace HDS::Client::Http
