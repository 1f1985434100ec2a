#pragma once
// The running top-up bonus. Immutable once read.

#include "Json/ApiJson.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

namespace HDS::Client::Models {

class TopupPromotion {
public:
    TopupPromotion(int32_t id, QString name, QString description, double percent, QDateTime start_time, QDateTime end_time);
    TopupPromotion(const TopupPromotion&) = delete;
    TopupPromotion& operator=(const TopupPromotion&) = delete;

    int32_t id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    double percent() const { return m_percent; }
    const QDateTime& start_time() const { return m_startTime; }
    const QDateTime& end_time() const { return m_endTime; }

    // The bonus as the home screen shows it: rounded down, clamped to int.
    int32_t WholePercent() const;

private:
    const int32_t m_id;
    const QString m_name;
    const QString m_description;
    const double m_percent;
    const QDateTime m_startTime;
    const QDateTime m_endTime;
};

void FromJson(const Json& j, std::shared_ptr<TopupPromotion>& out);

} // namespace HDS::Client::Models
