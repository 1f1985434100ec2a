#pragma once
// One renderer choice of the display settings.

#include <QString>

#include <utility>

namespace HDS::Client::Models {

class Renderer {
public:
    Renderer(QString name, QString code, bool preferred = false)
        : m_name(std::move(name)), m_code(std::move(code)), m_preferred(preferred)
    {
    }

    // The label of the renderer list.
    const QString& name() const { return m_name; }
    // The value stored in the display settings.
    const QString& code() const { return m_code; }
    // The entry chosen when the stored code matches none.
    bool preferred() const { return m_preferred; }
    void setPreferred(bool preferred) { m_preferred = preferred; }

private:
    QString m_name;
    QString m_code;
    bool m_preferred;
};

} // namespace HDS::Client::Models
