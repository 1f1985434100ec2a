/*
 * Turns a JSON object into a shared Notification in one step, as the class has no setters; JSON
 * null gives a null pointer.
 */
#include "Models/Notification.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

Notification::Notification(int32_t id, QString caption, QString message, QString image_url, QDateTime created_at,
                           QDateTime expires_in)
    : m_id(id), m_caption(std::move(caption)), m_message(std::move(message)), m_imageUrl(std::move(image_url)),
      m_createdAt(std::move(created_at)), m_expiresIn(std::move(expires_in))
{
}

void FromJson(const Json& j, std::shared_ptr<Notification>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "Notification");
    o.Require({"id", "caption", "message", "image_url", "created_at", "expires_in"});
    // The order must match the constructor: the three texts share one type and so do the two
    // dates, so a swap would compile.
    out = std::make_shared<Notification>(o.Int32("id"), o.Text("caption"), o.Text("message"), o.Text("image_url"),
                                         o.DateTime("created_at"), o.DateTime("expires_in"));
}

} // namespace HDS::Client::Models
