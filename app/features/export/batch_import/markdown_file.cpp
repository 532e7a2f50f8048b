/*
 * Turns the text of one note into title, body, metadata and image references. The text loses its
 * byte-order mark, front matter is cut off, the remaining body is searched for a leading heading,
 * and the title is settled from both. The body takes its final form before the image references
 * are read from it, so their offsets fit what is stored.
 */
#include "app/features/export/batch_import/markdown_file.h"

#include "app/features/export/batch_import/import_date.h"

#include <QRegularExpression>
#include <QStringList>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

const QString kUntitledArticle = u"未命名文章"_s;

// Matches what \s means in a pattern without Unicode properties: the space, and tab through
// carriage return. QChar::isSpace would be wider and also accept a no-break space.
bool isRegexBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The start of the first line after `from` that is "---" followed only by blanks up to its line
// break or the end: what the multi-line pattern ^---\s*$ finds, read line by line.
qsizetype closingLineStart(const QString& text, qsizetype from)
{
    // For the lines "---", "a: 1" and "---" the breaks are at 3 and 8: the line at 4 fails the
    // test, the line at 9 is returned. A line "----" fails because a fourth dash follows the
    // three.
    for (qsizetype lineBreak = text.indexOf(u'\n', from); lineBreak >= 0;
         lineBreak = text.indexOf(u'\n', lineBreak + 1)) {
        const qsizetype start = lineBreak + 1;
        if (!QStringView(text).sliced(start).startsWith(u"---"))
            continue;
        qsizetype at = start + 3;
        while (at < text.size() && text[at] != u'\n' && isRegexBlank(text[at]))
            ++at;
        if (at == text.size() || text[at] == u'\n')
            return start;
    }
    return -1;
}

QString unquoted(const QString& value)
{
    // The length test keeps a lone quote from counting as both ends. One matching pair is removed;
    // a mixed pair stays.
    if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                              (value.startsWith(u'\'') && value.endsWith(u'\''))))
        return value.sliced(1, value.size() - 2);
    return value;
}

QString firstValue(const QHash<QString, QString>& values, std::initializer_list<QString> keys)
{
    for (const QString& key : keys) {
        const QString value = values.value(key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

struct LeadingHeading {
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;
};

std::optional<LeadingHeading> leadingHeading(const QString& body)
{
    static const QRegularExpression heading(uR"re(^#\s+(.+)$)re"_s);
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype lineBreak = body.indexOf(u'\n', start);
        const qsizetype lineEnd = lineBreak < 0 ? body.size() : lineBreak;
        const QString line = body.sliced(start, lineEnd - start).trimmed();
        if (!line.isEmpty()) {
            const QRegularExpressionMatch match = heading.match(line);
            if (!match.hasMatch())
                return std::nullopt;
            // The range covers the untrimmed line and its break: in "\n# Hi\nText" it runs from 1
            // to 6, so removing it takes the whole line out.
            return LeadingHeading{match.captured(1).trimmed(), start,
                                  lineBreak < 0 ? lineEnd : lineBreak + 1};
        }
        if (lineBreak < 0)
            break;
        start = lineBreak + 1;
    }
    return std::nullopt;
}

QString fileStem(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > 0 ? fileName.left(dot) : fileName).trimmed();
}

} // namespace

std::optional<FrontMatter> splitFrontMatter(const QString& text)
{
    const qsizetype firstBreak = text.indexOf(u'\n');
    // startsWith rejects an indented first line, which trimming alone would accept; the trim lets
    // a carriage return or blanks follow the dashes.
    if (!text.startsWith(u"---"_s) || firstBreak < 0 || text.left(firstBreak).trimmed() != u"---"_s)
        return std::nullopt;
    const qsizetype closing = closingLineStart(text, firstBreak);
    if (closing < 0)
        return std::nullopt;
    const QString block = text.sliced(firstBreak + 1, closing - firstBreak - 1);
    if (!block.contains(u':'))
        return std::nullopt;
    FrontMatter matter;
    for (const QString& rawLine : block.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first colon splits, so a URL in the value keeps its own. A line that starts with a
        // colon has no key.
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        QString key = line.left(colon).trimmed().toLower();
        key.remove(u'_').remove(u'-');
        if (key.isEmpty())
            continue;
        matter.values.insert(key, unquoted(line.sliced(colon + 1).trimmed()));
    }
    qsizetype bodyStart = closing + 3;
    // Passes over the rest of the closing line, blank lines after it and the indentation of the
    // first body line.
    while (bodyStart < text.size() && text[bodyStart].isSpace())
        ++bodyStart;
    matter.body = text.sliced(bodyStart);
    return matter;
}

ParsedMarkdownFile parseMarkdownFile(const QString& text, const QString& fileName)
{
    const QString unmarked = text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
    std::optional<FrontMatter> matter = splitFrontMatter(unmarked);
    const QHash<QString, QString> values = matter ? matter->values : QHash<QString, QString>{};
    ParsedMarkdownFile parsed;
    parsed.body = matter ? std::move(matter->body) : unmarked;

    const std::optional<LeadingHeading> heading = leadingHeading(parsed.body);
    QString title = values.value(u"title"_s);
    if (title.isEmpty() && heading)
        title = heading->text;
    if (title.isEmpty())
        title = fileStem(fileName);
    if (title.isEmpty())
        title = kUntitledArticle;
    // The offsets still hold here because the body has not changed since leadingHeading read it.
    if (heading && heading->text.compare(title.trimmed(), Qt::CaseInsensitive) == 0)
        parsed.body.remove(heading->start, heading->end - heading->start);

    const QString date = firstValue(values, {u"date"_s, u"created"_s, u"published"_s, u"savedat"_s});
    if (!date.isEmpty())
        parsed.date = parseImportDate(date);
    parsed.title = title.trimmed();
    parsed.url = firstValue(values, {u"url"_s, u"link"_s, u"origin"_s, u"canonical"_s}).trimmed();
    parsed.author = values.value(u"author"_s).trimmed();
    parsed.imageRefs = extractImageRefs(parsed.body);
    return parsed;
}
