#pragma once

#include "app/features/export/batch_import/image_refs.h"

#include <QRegularExpression>
#include <algorithm>

// The image references as the three patterns find them when run as written, one global match
// after another: the answer extractImageRefs must give (on short texts, where running them is
// quick). Header-only, for the parser's tests and its fuzz target.
inline QList<ImportImageRef> imageRefsByPatterns(const QString& body)
{
    QList<ImportImageRef> refs;
    for (const ImportImageRefKind kind :
         {ImportImageRefKind::markdown, ImportImageRefKind::html, ImportImageRefKind::wikiLink}) {
        QRegularExpressionMatchIterator matches = importImagePattern(kind).globalMatch(body);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString target = match.captured(1).trimmed();
            if (target.isEmpty())
                continue;
            const qsizetype start = match.capturedStart(0);
            const qsizetype end = match.capturedEnd(0);
            const bool overlaps = std::any_of(refs.begin(), refs.end(), [&](const ImportImageRef& taken) {
                return start < taken.end && taken.start < end;
            });
            if (!overlaps)
                refs.append(ImportImageRef{start, end, match.captured(0), target, kind});
        }
    }
    std::sort(refs.begin(), refs.end(),
              [](const ImportImageRef& a, const ImportImageRef& b) { return a.start < b.start; });
    return refs;
}
