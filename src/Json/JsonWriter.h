#pragma once
// Compact JSON output for the API: no blanks, nulls written out, and text
// escaped so that only printable ASCII outside the HTML-sensitive characters
// goes out as itself.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HDS::Client {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // A member name. Names are the program's own ASCII identifiers and are
    // written as they are.
    void Name(std::string_view name);

    void Null();
    void Bool(bool v);
    void Int(int64_t v);
    void Double(double v);
    void Text(const QString& v); // a null text is written as null
    void DateTime(const QDateTime& v);
    void OptInt(const std::optional<int32_t>& v);
    void OptDouble(const std::optional<double>& v);

    std::string Take() { return std::move(m_out); }
    const std::string& Out() const { return m_out; }

    static void AppendEscaped(std::string& out, const QString& text);

private:
    void BeforeValue();

    std::string m_out;
    std::vector<bool> m_first; // per open container: nothing written yet
    bool m_afterName = false;
};

} // namespace HDS::Client
