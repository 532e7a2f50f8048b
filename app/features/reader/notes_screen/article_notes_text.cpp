/*
 * Turns articles, notes and highlights into plain strings and holds no state. Nothing here sorts
 * on its own: articleNotesMarkdown writes both lists in the order given, so a caller who wants
 * reading order passes its highlights through highlightsByPosition first.
 */
#include "app/features/reader/notes_screen/article_notes_text.h"

#include "app/features/library/percent_figures.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString formatNotesScreenTime(const QDateTime& time)
{
    // Pads to two digits, so 7 becomes "07" and 12 stays "12".
    const auto two = [](int value) {
        return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
    };
    const QDate date = time.date();
    const QTime clock = time.time();
    return two(date.month()) + u"-"_s + two(date.day()) + u" "_s + two(clock.hour()) + u":"_s +
           two(clock.minute());
}

QString highlightPositionText(double percentage)
{
    return u"位置 "_s + QString::number(roundedPercent(percentage)) + u"%"_s;
}

QList<Highlight> highlightsByPosition(QList<Highlight> highlights)
{
    // Works on the by-value parameter, so the caller's list keeps its order. Highlights at the
    // same percentage stay in the order they came in.
    std::stable_sort(highlights.begin(), highlights.end(),
                     [](const Highlight& a, const Highlight& b) { return a.percentage < b.percentage; });
    return highlights;
}

QString articleNotesMarkdown(const Article& article, const QList<ArticleNote>& notes,
                             const QList<Highlight>& highlights)
{
    QString out;
    const auto line = [&out](const QString& text) {
        out += text + u"\n"_s;
    };
    line(u"# 《"_s + article.title + u"》精读笔记"_s);
    line({});
    if (!article.author.isEmpty())
        line(u"> 作者："_s + article.author);
    if (!article.url.isEmpty())
        line(u"> 原文链接："_s + article.url);
    // Closes the quote block; with neither author nor URL it is just a second empty line.
    line({});
    if (!notes.isEmpty()) {
        line(u"## 我的想法"_s);
        line({});
        for (const ArticleNote& note : notes)
            line(u"- "_s + note.content + u"  *("_s + formatNotesScreenTime(note.createdAt) + u")*"_s);
        line({});
    }
    if (!highlights.isEmpty()) {
        line(u"## 划线与批注"_s);
        line({});
        for (const Highlight& highlight : highlights) {
            line(u"> "_s + highlight.quote);
            // Ends the quote, since Markdown would otherwise draw the following thought into it as
            // a continuation.
            line({});
            for (const HighlightNote& thought : highlight.notes) {
                // Trimming serves the test alone; a thought that passes is written with its own
                // spaces.
                if (thought.content.trimmed().isEmpty())
                    continue;
                line(u"**想法**："_s + thought.content);
                line({});
            }
        }
    }
    return out;
}
