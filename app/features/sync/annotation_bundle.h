#pragma once

#include "account/src/network/json_kit.h"
#include "account/src/utils/user_facing_error.h"

#include <QList>
#include <QString>
#include <optional>

struct HighlightRow;
struct HighlightNoteRow;
struct HighlightAiThreadRow;
struct ArticleNoteRow;
struct HighlightsCompanion;
struct HighlightNotesCompanion;
struct HighlightAiThreadsCompanion;
struct ArticleNotesCompanion;

// A bundle file that cannot be read as one: a field of the wrong JSON kind. The whole document is
// refused, not just the record that holds it.
class AnnotationBundleParseError : public UserFacingError {
public:
    explicit AnnotationBundleParseError(const QString& field);
};

// A note written by the user: a thought on a highlight or a note on the whole article (the two
// kinds share their file form).
template <typename Kind>
struct AnnotationNoteWireOf {
    QString id{};
    QString content{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    bool isRemoved = false;

    // `id`, `content`, `createdAt`, `updatedAt` (when present), `isRemoved`.
    Json toJson() const;
    // None for an element that is no object or has no id; throws AnnotationBundleParseError for a
    // field of the wrong kind.
    static std::optional<AnnotationNoteWireOf> fromJson(const Json& value);
    bool operator==(const AnnotationNoteWireOf&) const = default;
};
struct HighlightNoteKind;
struct ArticleNoteKind;
using HighlightNoteWire = AnnotationNoteWireOf<HighlightNoteKind>;
using ArticleNoteWire = AnnotationNoteWireOf<ArticleNoteKind>;

// An AI conversation kept on a highlight; its messages travel as the text the database holds.
struct AiThreadWire {
    QString id{};
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    std::optional<QString> model{};
    QString status = QStringLiteral("complete");
    QString messagesJson = QStringLiteral("[]");
    bool isRemoved = false;

    Json toJson() const;
    static std::optional<AiThreadWire> fromJson(const Json& value);
    bool operator==(const AiThreadWire&) const = default;
};

// One highlight with its thoughts and AI threads.
struct HighlightWire {
    QString id{};
    QString quote{};
    QString prefix{};
    QString suffix{};
    qint64 startBlock = 0;
    qint64 startOffset = 0;
    qint64 endBlock = 0;
    qint64 endOffset = 0;
    QString type = QStringLiteral("straight");
    QString color = QStringLiteral("red");
    QString chapterTitle{};
    double percentage = 0.0;
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt{};
    QString origin = QStringLiteral("manual");
    QString anchorLang = QStringLiteral("orig");
    bool isRemoved = false;
    QList<HighlightNoteWire> notes{};
    QList<AiThreadWire> aiThreads{};

    // The file form, with the notes and threads sorted by id.
    Json toJson() const;
    static std::optional<HighlightWire> fromJson(const Json& value);
    bool operator==(const HighlightWire&) const = default;
};

// All annotations of one article as one file, `annotations/<article id>.json`. Removed records stay
// in it as tombstones.
struct ArticleAnnotationsBundle {
    QString articleId{};
    qint64 revision = 0;
    // ISO-8601 text in UTC as this system writes it; may be empty in a decoded file.
    QString updatedAt{};
    QList<HighlightWire> highlights{};
    QList<ArticleNoteWire> articleNotes{};

    // The file's object: keys in a fixed order, every list sorted by id; encoded compact in UTF-8.
    Json toJson() const;
    // None when the object names no article; throws AnnotationBundleParseError when a field has a
    // kind that cannot be read.
    static std::optional<ArticleAnnotationsBundle> fromJson(const Json& object);
    // Equal for two bundles exactly when their records are equal, in any order; the revision and
    // times of the bundle itself do not count.
    QString contentFingerprint() const;
    // The bytes of the file.
    QByteArray encoded() const;
    bool isEmpty() const { return highlights.isEmpty() && articleNotes.isEmpty(); }
    bool operator==(const ArticleAnnotationsBundle&) const = default;
};

// The database rows of one article and its records, both ways; every column is carried.
HighlightWire highlightWireOf(const HighlightRow& row, QList<HighlightNoteWire> notes,
                              QList<AiThreadWire> threads);
HighlightNoteWire highlightNoteWireOf(const HighlightNoteRow& row);
AiThreadWire aiThreadWireOf(const HighlightAiThreadRow& row);
ArticleNoteWire articleNoteWireOf(const ArticleNoteRow& row);
HighlightsCompanion highlightColumnsOf(const HighlightWire& wire, const QString& articleId);
HighlightNotesCompanion highlightNoteColumnsOf(const HighlightNoteWire& wire, const QString& highlightId);
HighlightAiThreadsCompanion aiThreadColumnsOf(const AiThreadWire& wire, const QString& highlightId);
ArticleNotesCompanion articleNoteColumnsOf(const ArticleNoteWire& wire, const QString& articleId);
