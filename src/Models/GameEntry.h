#pragma once
// One game of the catalogue. Immutable once read.

#include "Json/ApiJson.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace HDS::Client::Models {

class GameEntry {
public:
    GameEntry(int32_t id, QString name, QString platform, QString viethoa);
    GameEntry(const GameEntry&) = delete;
    GameEntry& operator=(const GameEntry&) = delete;

    int32_t id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& platform() const { return m_platform; }
    const QString& viethoa() const { return m_viethoa; }

    // A platform text of at least one character.
    bool HasPlatform() const { return !m_platform.isEmpty(); }
    // A localisation mark other than nothing, the empty text and "0".
    bool HasVietHoat() const { return !m_viethoa.isEmpty() && m_viethoa != QLatin1String("0"); }

private:
    const int32_t m_id;
    const QString m_name;
    const QString m_platform;
    const QString m_viethoa;
};

using GameEntryList = std::vector<std::shared_ptr<GameEntry>>;

void FromJson(const Json& j, std::shared_ptr<GameEntry>& out);

} // namespace HDS::Client::Models
