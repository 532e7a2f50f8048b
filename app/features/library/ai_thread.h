#pragma once

#include "app/features/library/annotation_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

class Clock;

// A JSON form of an annotation record that cannot be read: a member of the wrong kind.
class AnnotationJsonError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One message of a conversation with the AI assistant.
struct AiMessage {
    AiRole role = AiRole::Assistant;
    QString content{};
    QDateTime at{};

    // {"role", "content", "at" (epoch milliseconds)}.
    nlohmann::ordered_json toJson() const;
    // A role other than "user" (or none) is the assistant's; no content is the empty text; an "at"
    // that is not an integer is the reading time. Throws AnnotationJsonError when "role" or
    // "content" is present but not text.
    static AiMessage fromJson(const nlohmann::json& json, const Clock& clock);
    static AiMessage fromJson(const nlohmann::ordered_json& json, const Clock& clock);
};

// A conversation with the AI assistant about one highlight, its messages in conversation order.
struct AiThread {
    QString id{}; // "ait-" and epoch milliseconds
    QDateTime createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QString> model{}; // the model that answered
    AiThreadStatus status = AiThreadStatus::Complete;
    QList<AiMessage> messages{};

    // {"id", "createdAt", "updatedAt" (null when absent), "model" (only when known), "status",
    // "messages"}: the form of a whole thread wherever one travels as JSON.
    nlohmann::ordered_json toJson() const;

    // The first assistant message that is not blank, as stored.
    std::optional<QString> explanation() const;
    // The thread opens with the assistant's explanation, so every user message is a follow-up.
    int followUpCount() const;

    // Left-out arguments keep their values: a copy never loses its updated time.
    AiThread copyWith(QList<AiMessage> messages, std::optional<AiThreadStatus> status = std::nullopt,
                      std::optional<QDateTime> updatedAt = std::nullopt) const;
};

// The messages column of a thread's row: the compact JSON array of AiMessage::toJson, non-ASCII
// characters written as they are.
QString aiMessagesToJson(const QList<AiMessage>& messages);
// Tolerant: text that is not a JSON array gives no messages, elements that are not objects are
// skipped, and one element that cannot be read gives no messages at all rather than a partial list.
QList<AiMessage> aiMessagesFromJson(const QString& text, const Clock& clock);
