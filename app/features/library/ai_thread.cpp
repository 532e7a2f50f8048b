/*
 * Converts AI conversations to and from JSON and answers simple questions about a thread. Writing
 * goes from thread to message with times as epoch milliseconds; reading takes messages through one
 * template that serves both JSON types. Missing members get defaults, while a role or content of
 * the wrong type throws AnnotationJsonError, which aiMessagesFromJson turns into an empty list.
 */
#include "app/features/library/ai_thread.h"

#include "account/src/log/caught_exception.h"
#include "account/src/utils/clock.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A member that is present but not text fails; null counts as absent.
template <typename Json>
std::optional<QString> optionalText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw AnnotationJsonError(std::string("\"") + key + "\" is not text");
    return QString::fromStdString(found->template get<std::string>());
}

// Gives nothing for a missing member, for text, and for a fraction such as 1.5.
template <typename Json>
std::optional<qint64> integerMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // Must come before the signed test, since is_number_integer() is also true for unsigned
    // values. The parser stores numbers without a minus sign as unsigned, and one above
    // 9223372036854775807 would turn negative in a qint64, so it counts as absent.
    if (found->is_number_unsigned()) {
        const auto value = found->template get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    if (found->is_number_integer())
        return found->template get<std::int64_t>();
    return std::nullopt;
}

// Shared by both fromJson overloads, as the plain and the ordered JSON are distinct types with the
// same interface.
template <typename Json>
AiMessage messageFromJson(const Json& json, const Clock& clock)
{
    if (!json.is_object())
        throw AnnotationJsonError("a message is not a JSON object");
    AiMessage message;
    message.role = aiRoleFromString(optionalText(json, "role").value_or(QString()));
    message.content = optionalText(json, "content").value_or(QString());
    const std::optional<qint64> at = integerMember(json, "at");
    // A message without a usable time gets the current one. A stored 0 is a valid time and stays
    // 1970.
    message.at = at ? QDateTime::fromMSecsSinceEpoch(*at) : clock.now();
    return message;
}

} // namespace

nlohmann::ordered_json AiMessage::toJson() const
{
    return {{"role", aiRoleName(role).toStdString()},
            {"content", content.toStdString()},
            {"at", at.toMSecsSinceEpoch()}};
}

AiMessage AiMessage::fromJson(const nlohmann::json& json, const Clock& clock)
{
    return messageFromJson(json, clock);
}

AiMessage AiMessage::fromJson(const nlohmann::ordered_json& json, const Clock& clock)
{
    return messageFromJson(json, clock);
}

nlohmann::ordered_json AiThread::toJson() const
{
    // The ordered type writes the keys in the order they are set here.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    // The two optional members differ: a missing updatedAt is written as null, a missing model
    // leaves its key out.
    json["updatedAt"] = updatedAt ? nlohmann::ordered_json(updatedAt->toMSecsSinceEpoch()) : nullptr;
    if (model)
        json["model"] = model->toStdString();
    json["status"] = aiThreadStatusName(status).toStdString();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AiMessage& message : messages)
        list.push_back(message.toJson());
    json["messages"] = std::move(list);
    return json;
}

// The first assistant message with visible text counts as the explanation; blank ones are passed
// over. The text is returned untrimmed.
std::optional<QString> AiThread::explanation() const
{
    for (const AiMessage& message : messages) {
        if (message.role == AiRole::Assistant && !message.content.trimmed().isEmpty())
            return message.content;
    }
    return std::nullopt;
}

int AiThread::followUpCount() const
{
    return int(std::count_if(messages.begin(), messages.end(),
                             [](const AiMessage& message) { return message.role == AiRole::User; }));
}

// The messages are always replaced, while an empty status or time means "keep the old one". An
// updatedAt that is set can therefore not be cleared through this method.
AiThread AiThread::copyWith(QList<AiMessage> newMessages, std::optional<AiThreadStatus> newStatus,
                            std::optional<QDateTime> newUpdatedAt) const
{
    AiThread copy = *this;
    copy.messages = std::move(newMessages);
    if (newStatus)
        copy.status = *newStatus;
    if (newUpdatedAt)
        copy.updatedAt = std::move(newUpdatedAt);
    return copy;
}

QString aiMessagesToJson(const QList<AiMessage>& messages)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AiMessage& message : messages)
        list.push_back(message.toJson());
    return QString::fromStdString(list.dump());
}

QList<AiMessage> aiMessagesFromJson(const QString& text, const Clock& clock)
{
    // With exceptions switched off, broken text gives a discarded value, which is handled like any
    // text that is not an array.
    const nlohmann::json decoded = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array())
        return {};
    QList<AiMessage> messages;
    // Elements that are not objects are skipped one by one, but a bad member inside an object
    // discards the whole list. [1, {}] gives one message with empty content, while [{}, {"role":
    // 5}] gives none.
    try {
        for (const nlohmann::json& element : decoded) {
            if (element.is_object())
                messages.append(AiMessage::fromJson(element, clock));
        }
    } catch (const AnnotationJsonError&) {
        logCaught(u"AiThread"_s, u"stored messages unreadable: "_s, {.level = LogLevel::Warn});
        return {};
    }
    return messages;
}
