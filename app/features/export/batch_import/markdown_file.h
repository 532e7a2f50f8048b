#pragma once

#include "app/features/export/batch_import/image_refs.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What one Markdown or text file of a batch import becomes: the article's title, the body to
// store, its source URL, author and date, and the image references of that body.
struct ParsedMarkdownFile {
    QString title;
    QString body;
    QString url;
    QString author;
    std::optional<QDateTime> date;
    QList<ImportImageRef> imageRefs;
};

// A pure function of the text and the file name (with extension, without folder): the planner and
// the importer rely on the same body and the same reference offsets for the same text. It never
// fails: front matter it cannot read is body text, a date it cannot read is no date.
//
// Front matter is a block between a first line "---" and the next line of "---" and blanks that
// holds at least one ":"; its keys lose case, "_" and "-" (Saved_At is "savedat"). The title is
// the front matter's, else a leading "# " heading's, else the file name's stem, else "未命名文章";
// the heading line leaves the body when it repeats the title.
ParsedMarkdownFile parseMarkdownFile(const QString& text, const QString& fileName);

// The front matter of `text` (without its byte-order mark) and the body after it; nullopt when
// the text opens no block.
struct FrontMatter {
    QHash<QString, QString> values;
    QString body;
};
std::optional<FrontMatter> splitFrontMatter(const QString& text);
