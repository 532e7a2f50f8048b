#pragma once

#include "app/features/library/ai_thread.h"
#include "app/features/library/annotation_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One end of a highlight: a block of the article's rendered text and a position inside it, both
// counted in UTF-16 code units.
struct AnchorPosition {
    qint64 block = 0;
    qint64 offset = 0;

    // {"block", "offset"}.
    nlohmann::ordered_json toJson() const;
    // Each member a number (truncated toward zero) or absent (0). Throws AnnotationJsonError for
    // a member of another kind, or when `json` is not an object.
    static AnchorPosition fromJson(const nlohmann::json& json);
    static AnchorPosition fromJson(const nlohmann::ordered_json& json);

    bool operator==(const AnchorPosition&) const = default;
};

// A thought written on a highlight.
struct HighlightNote {
    QString id{}; // "note-" and epoch milliseconds
    QString content{};
    QDateTime createdAt{};
    std::optional<QDateTime> updatedAt{};

    HighlightNote copyWith(QString content, QDateTime updatedAt) const;
};

// What Highlight::copyWith replaces; a field left out keeps its value.
struct HighlightChanges {
    std::optional<HighlightType> type = std::nullopt;
    std::optional<HighlightColor> color = std::nullopt;
    std::optional<QDateTime> updatedAt = std::nullopt;
    std::optional<QList<HighlightNote>> notes = std::nullopt;
    std::optional<HighlightOrigin> origin = std::nullopt;
    std::optional<QList<AiThread>> aiThreads = std::nullopt;
};

// A marked passage of one article, with the thoughts and AI threads on it.
struct Highlight {
    QString id{}; // "hl-" and epoch milliseconds
    QString articleId{};
    QString quote{};
    QString prefix{}; // text just before the quote, to find the passage again
    QString suffix{};
    AnchorPosition startPos{};
    AnchorPosition endPos{}; // exclusive
    HighlightType type = HighlightType::Straight;
    HighlightColor color = HighlightColor::Red;
    double percentage = 0.0; // where in the article, 0 to 1
    QDateTime createdAt{};
    std::optional<QDateTime> updatedAt{}; // absent until first updated
    QList<HighlightNote> notes{};
    HighlightOrigin origin = HighlightOrigin::Manual;
    HighlightAnchorLang anchorLang = HighlightAnchorLang::Orig;
    QList<AiThread> aiThreads{}; // oldest first

    // The content of the last thought.
    std::optional<QString> note() const;
    std::optional<AiThread> latestThread() const;
    bool hasExplanation() const { return !aiThreads.isEmpty(); }
    // A highlight that exists only because a question was asked there; screens leave it out of
    // their counts. AI threads do not make it more than that.
    bool isAiQueryTrace() const { return origin == HighlightOrigin::Query && notes.isEmpty(); }

    Highlight copyWith(HighlightChanges changes) const;
};
