// The Markdown helpers that sit beside ParseService.
#include "app/features/library/parse_service.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString trimEnd(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// Leading white space of any depth is skipped, so an indented fence counts too, and so does an
// opening one with a language after the backticks.
bool opensOrClosesFence(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return QStringView(line).mid(start).startsWith(u"```");
}

} // namespace

// Makes single line breaks survive Markdown rendering by ending lines with two spaces: "a\nb"
// becomes "a  \nb".
QString hardenPlainTextNewlines(const QString& markdown)
{
    QStringList lines = markdown.split(u'\n');
    bool inFence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        if (opensOrClosesFence(line)) {
            // A fence that is not closed leaves the rest of the text untouched.
            inFence = !inFence;
            continue;
        }
        // Added spaces would change code inside a fence, and the last line has no break after it.
        if (inFence || i == lines.size() - 1)
            continue;
        const QString trimmed = trimEnd(line);
        // Blank lines must stay blank to part paragraphs; a trailing backslash already is a hard
        // break.
        if (!trimmed.isEmpty() && !trimmed.endsWith(u'\\'))
            line = trimmed + u"  "_s;
    }
    return lines.join(u'\n');
}

QString normalizeMarkdownForRender(ArticleSource source, const QString& markdown)
{
    switch (source) {
    case ArticleSource::Jike:
    case ArticleSource::Weibo:
    case ArticleSource::Twitter:
    case ArticleSource::Coolapk:
        return hardenPlainTextNewlines(markdown);
    default:
        return markdown;
    }
}
