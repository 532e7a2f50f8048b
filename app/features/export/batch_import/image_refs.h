#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// The image references of a Markdown body that a batch import resolves: standard Markdown images,
// HTML img tags and embeds in the style of personal wikis.

enum class ImportImageRefKind { markdown, html, wikiLink };

struct ImportImageRef {
    // Offsets in UTF-16 units of the body; `end` is exclusive.
    qsizetype start = 0;
    qsizetype end = 0;
    // The whole reference as it stands in the body, and its target, trimmed and never empty.
    QString raw;
    QString target;
    ImportImageRefKind kind = ImportImageRefKind::markdown;

    bool isRemote() const;
    friend bool operator==(const ImportImageRef&, const ImportImageRef&) = default;
};

// Every reference of `body`, ordered by `start`. Each kind is found where its pattern below would
// find it, match after match from the start of the body; a reference overlapping one taken by an
// earlier kind (markdown, then html, then wikiLink) is left out, as is one with a blank target.
// The search takes time linear in the body: matching the patterns as written retries the rest of
// the text from every opener that never closes, which a crafted file turns into hours.
QList<ImportImageRef> extractImageRefs(const QString& body);

// The pattern whose matches define each kind (compiled once, shared by every thread); the capture
// group 1 is the target. extractImageRefs gives exactly their results without running them.
const QRegularExpression& importImagePattern(ImportImageRefKind kind);
