/*
 * Carries the texts and the two dates of a notification in constant members, set by the
 * constructor and read through getters. FromJson builds the object, and NotificationList keeps
 * shared pointers to such objects.
 */
#pragma once
// One notification of the service (not the program's own remaining-time
// notices). Immutable once read.

#include "Json/ApiJson.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace HDS::Client::Models {

class Notification {
public:
    Notification(int32_t id, QString caption, QString message, QString image_url, QDateTime created_at, QDateTime expires_in);
    // Neither copyable nor movable; pass the shared_ptr around instead.
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    int32_t id() const { return m_id; }
    // Like the other text and date getters, this returns a reference into the object, so hold the
    // shared_ptr for as long as the reference is used.
    const QString& caption() const { return m_caption; }
    const QString& message() const { return m_message; }
    const QString& image_url() const { return m_imageUrl; }
    const QDateTime& created_at() const { return m_createdAt; }
    // A date and time, not a duration.
    const QDateTime& expires_in() const { return m_expiresIn; }

private:
    const int32_t m_id;
    const QString m_caption;
    const QString m_message;
    const QString m_imageUrl;
    const QDateTime m_createdAt;
    const QDateTime m_expiresIn;
};

using NotificationList = std::vector<std::shared_ptr<Notification>>;

void FromJson(const Json& j, std::shared_ptr<Notification>& out);

} // namespace HDS::Client::Models
