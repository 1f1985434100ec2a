#pragma once
// An ordered list of header fields with case-insensitive lookup by name.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace HDS::Client::Http {

class HttpHeaders {
public:
    using Field = QPair<QByteArray, QByteArray>;

    void Add(const QByteArray& name, const QByteArray& value) { m_fields.append({name, value}); }
    // Replaces every field of that name by one.
    void Set(const QByteArray& name, const QByteArray& value);
    void Remove(const QByteArray& name);
    bool Contains(const QByteArray& name) const { return Value(name).has_value(); }
    // The first field of that name.
    std::optional<QByteArray> Value(const QByteArray& name) const;
    QList<QByteArray> Values(const QByteArray& name) const;
    const QList<Field>& Fields() const { return m_fields; }
    bool IsEmpty() const { return m_fields.isEmpty(); }

    // A header name must be an RFC 9110 token.
    static bool IsValidName(const QByteArray& name);
    // A value must not carry CR, LF or NUL: they would let it end the header
    // or the request early and smuggle in fields of its own.
    static bool IsValidValue(const QByteArray& value);

private:
    QList<Field> m_fields;
};

} // namespace HDS::Client::Http
