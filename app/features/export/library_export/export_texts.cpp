/*
 * Turns article bundles into the texts of an export: the archive's index, each article's content
 * and notes, the library-wide notes and the CSV reading list. User text passes through a chain of
 * escaping helpers before it enters the notes, so that it cannot add structure of its own. The two
 * library-wide texts are written piece by piece to a sink, and their QString forms run the same
 * writers through `collected`, so both forms have the same content. The other texts are built
 * whole in memory.
 */
#include "app/features/export/library_export/export_texts.h"

#include "app/features/export/library_export/export_formats.h"
#include "app/features/library/percent_figures.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;
using export_formats::formatDateTime;

namespace export_texts {

namespace {

// Lines joined with line feeds, each line ending with one; with a sink, handed to it at each flush.
class MarkdownLines {
public:
    MarkdownLines() = default;
    explicit MarkdownLines(const TextSink& sink)
        : sink_(&sink)
    {}
    // Appends a line feed even to the last line, so a finished text ends with one.
    void line(const QString& text = {}) { text_ += text + u'\n'; }
    // A line and the empty line after it.
    void paragraph(const QString& text)
    {
        line(text);
        line();
    }
    QString text() const { return text_; }
    // Hands over what has gathered since the last flush and starts again empty. Needs the
    // constructor that takes a sink, as the pointer is null otherwise.
    void flush()
    {
        const QByteArray utf8 = text_.toUtf8();
        (*sink_)(std::string_view(utf8.constData(), size_t(utf8.size())));
        text_.clear();
    }

private:
    // Borrowed: the sink must outlive this object.
    const TextSink* sink_ = nullptr;
    QString text_;
};

// Runs a sink-based writer and gathers its pieces. The bytes are decoded only once all have
// arrived, so a piece may end in the middle of a UTF-8 character.
QString collected(const std::function<void(const TextSink&)>& produce)
{
    QByteArray utf8;
    produce([&utf8](std::string_view piece) { utf8.append(piece.data(), qsizetype(piece.size())); });
    return QString::fromUtf8(utf8);
}

QString percentText(double progress)
{
    return QString::number(truncatedPercent(progress)) + u'%';
}

// The quotes are added here because escapeYamlQuoted yields only the inside of the scalar.
QString quoted(const QString& text)
{
    return u'"' + export_formats::escapeYamlQuoted(text) + u'"';
}

// A link whose target is not a web address ("javascript:", "data:", a file) stays text: its "](" is
// escaped. Runs after the angle brackets are escaped.
QString withInertLinks(QString line)
{
    // The optional "&lt;" admits a target written in angle brackets, whose "<" is already an
    // entity by now.
    static const QRegularExpression webTarget(u"^\\s*(&lt;)?\\s*https?://"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    // Each search resumes two characters on, which is past the "]" just handled even when a
    // backslash was inserted, so the loop moves forward and ends.
    for (qsizetype at = line.indexOf(u"]("_s); at >= 0; at = line.indexOf(u"]("_s, at + 2)) {
        if (!webTarget.match(QStringView(line).mid(at + 2)).hasMatch())
            line.insert(at + 1, u'\\');
    }
    return line;
}

// One line of the user's text that cannot start a block: a heading, a list, a quote, a rule, a
// table, a fence or a link definition.
QString withoutBlockStart(QString line)
{
    // Markdown accepts at most nine digits in a list number, so a longer run needs no escape.
    static const QRegularExpression orderedItem(u"^(\\s*\\d{1,9})([.)])"_s);
    static const QRegularExpression linkDefinition(u"^\\s*\\[[^\\]]*\\]:"_s);
    static const QRegularExpression nonSpace(u"\\S"_s);
    // Leading spaces are skipped in the search but kept, because Markdown still sees a block start
    // after a small indent.
    const qsizetype first = line.indexOf(nonSpace);
    if (first < 0)
        return line;
    // "# a" becomes "\# a" and "[a]: b" becomes "\[a]: b". A ">" is not in the set because the
    // caller has already turned it into "&gt;".
    if (u"#-+*=_|`~"_s.contains(line.at(first)) || linkDefinition.match(line).hasMatch())
        return line.insert(first, u'\\');
    // The backslash goes between number and mark: "12. May" becomes "12\. May". Before the digit
    // it would show as a plain backslash.
    if (const QRegularExpressionMatch item = orderedItem.match(line); item.hasMatch())
        return line.insert(item.capturedEnd(1), u'\\');
    return line;
}

// The user's text as Markdown that shows it and does nothing else: HTML is escaped, links to
// anything but web addresses stay text, and no line starts a block. Lines stay lines.
QStringList markdownTextLines(const QString& text)
{
    QString normalised = text;
    // CR LF goes first; otherwise its CR would become a second line feed and each Windows line
    // break would add an empty line.
    normalised.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    for (QString& line : lines) {
        // The ampersand goes first, or the "&" of a fresh "&lt;" would be escaped again and show
        // as "&lt;" instead of "<".
        line.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
        // Both helpers expect the entities made above: one looks for "&lt;" before a link target,
        // the other leaves out ">".
        line = withoutBlockStart(withInertLinks(line));
    }
    return lines;
}

QString markdownText(const QString& text)
{
    return markdownTextLines(text).join(u'\n');
}

// Text that must stay on one line (a title, an author, a link): its line breaks become spaces.
QString markdownLine(const QString& text)
{
    return markdownTextLines(text).join(u' ');
}

// A quote of any number of lines: every line quoted.
QString markdownQuote(const QString& text)
{
    QStringList lines = markdownTextLines(text);
    // An empty line still gets its ">", so a quote with a gap stays one block. An empty quote
    // yields a single ">", since splitting an empty text gives one empty line.
    for (QString& line : lines)
        line = line.isEmpty() ? u">"_s : u"> "_s + line;
    return lines.join(u'\n');
}

} // namespace

QString archiveReadme(const QList<ArticleExportBundle>& bundles, const QDateTime& archivedAt)
{
    MarkdownLines out;
    out.paragraph(u"# Lumora · 全库离线数字资产归档"_s);
    out.line(
        u"本归档由「Lumora」本地导出生成，完整包含所有已收录文章的 Markdown 正文、本地下载配图以及划线批注。"_s);
    out.paragraph(
        u"所有文章目录保持独立，可直接在 Obsidian、Typora、VS Code 等本地 Markdown 编辑器中无损浏览。"_s);
    out.line(u"- 归档时间："_s + formatDateTime(archivedAt));
    out.paragraph(u"- 文章总数："_s + QString::number(bundles.size()) + u" 篇"_s);
    out.paragraph(u"## 文章归档索引"_s);
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        const Article& article = bundles[i].article;
        QString title = article.title;
        // Brackets in a title could end the link text early, so they are dropped for the index
        // only.
        title.remove(u'[').remove(u']');
        // The path has to match what library_archive::articleEntry builds for content.md, or the
        // links in the index lead nowhere.
        out.line(QString::number(i + 1) + u". [《"_s + title + u"》](./articles/article_"_s + article.id +
                 u"/content.md)（"_s + article.source.label() + u" · "_s + percentText(article.readProgress) +
                 u" · 划线 "_s + QString::number(bundles[i].countedHighlights().size()) + u"）"_s);
    }
    return out.text();
}

QString articleContentMarkdown(const Article& article, const QString& markdown)
{
    MarkdownLines out;
    out.line(u"---"_s);
    out.line(u"title: "_s + quoted(article.title));
    // An empty author or address leaves its key out instead of writing an empty value.
    if (!article.author.isEmpty())
        out.line(u"author: "_s + quoted(article.author));
    out.line(u"source: \""_s + article.source.name() + u'"');
    if (!article.url.isEmpty())
        out.line(u"url: "_s + quoted(article.url));
    out.line(u"saved_at: \""_s + export_formats::formatIso(article.savedAt) + u'"');
    out.line(u"progress: "_s + percentText(article.readProgress));
    out.line(u"---"_s);
    out.line();
    // The stored Markdown goes in unescaped: it is the document itself, unlike the quotes and
    // thoughts in the notes.
    out.line(markdown);
    return out.text();
}

// The archive stages a notes.md only when this holds. It asks for the same highlights that
// singleArticleNotesMarkdown lists, so the two must change together.
bool hasNotes(const ArticleExportBundle& bundle)
{
    return !bundle.countedHighlights().isEmpty() || !bundle.articleNotes.isEmpty();
}

QString singleArticleNotesMarkdown(const ArticleExportBundle& bundle)
{
    // Title, author and address use the one-line form, since a line break would end the heading or
    // the field.
    const Article& article = bundle.article;
    MarkdownLines out;
    out.paragraph(u"# 《"_s + markdownLine(article.title) + u"》读书笔记"_s);
    if (!article.author.isEmpty())
        out.line(u"作者："_s + markdownLine(article.author));
    out.line(u"来源："_s + article.source.label());
    if (!article.url.isEmpty())
        out.line(u"原文："_s + markdownLine(article.url));
    out.paragraph(u"精读进度："_s + percentText(article.readProgress));
    out.paragraph(u"---"_s);
    const QList<Highlight> highlights = bundle.countedHighlights();
    if (!highlights.isEmpty()) {
        out.paragraph(u"## 划线与思考 ("_s + QString::number(highlights.size()) + u')');
        for (const Highlight& highlight : highlights) {
            out.paragraph(markdownQuote(highlight.quote));
            for (const HighlightNote& note : highlight.notes)
                out.paragraph(u"💡 **想法**："_s + markdownText(note.content));
            out.paragraph(u"—— "_s + formatDateTime(highlight.createdAt));
        }
    }
    if (!bundle.articleNotes.isEmpty()) {
        out.paragraph(u"## 全篇札记 ("_s + QString::number(bundle.articleNotes.size()) + u')');
        // The items are single lines without gaps, so the list needs the empty line added after
        // the loop.
        for (const ArticleNote& note : bundle.articleNotes)
            out.line(u"- "_s + markdownText(note.content) + u" *("_s + formatDateTime(note.createdAt) +
                     u")*"_s);
        out.line();
    }
    return out.text();
}

QString notesMarkdown(const QList<ArticleExportBundle>& bundles, const QDateTime& now)
{
    return collected([&](const TextSink& sink) { writeNotesMarkdown(sink, bundles, now); });
}

void writeNotesMarkdown(const TextSink& sink, const QList<ArticleExportBundle>& bundles, const QDateTime& now)
{
    // The totals stand in the front matter, ahead of the articles, so a first pass over all
    // bundles counts them. Three highlights carrying two thoughts, plus one article note, give 3
    // highlights and 3 thoughts.
    qsizetype highlightCount = 0;
    qsizetype thoughtCount = 0;
    for (const ArticleExportBundle& bundle : bundles) {
        highlightCount += bundle.countedHighlights().size();
        thoughtCount += bundle.countedThoughts() + bundle.articleNotes.size();
    }
    // Counts every bundle, including those the loop below skips for having no notes.
    const QString articles = QString::number(bundles.size());
    const QString highlightsText = QString::number(highlightCount);
    const QString thoughtsText = QString::number(thoughtCount);

    MarkdownLines out(sink);
    out.line(u"---"_s);
    out.line(u"title: \"Lumora · 划线与思考集\""_s);
    out.line(u"exported_at: \""_s + export_formats::formatIso(now) + u'"');
    out.line(u"articles_count: "_s + articles);
    out.line(u"highlights_count: "_s + highlightsText);
    out.line(u"thoughts_count: "_s + thoughtsText);
    out.line(u"generator: \"Lumora (Lumora)\""_s);
    out.line(u"type: \"reading_notes\""_s);
    out.paragraph(u"---"_s);
    out.paragraph(u"# Lumora · 划线与深度思考集"_s);
    // The two trailing spaces are a Markdown hard break; without them both quoted lines would run
    // together.
    out.line(u"> 导出时间："_s + formatDateTime(now) + u"  "_s);
    out.paragraph(u"> 收录文章："_s + articles + u" 篇 · 划线："_s + highlightsText + u" 条 · 思考："_s +
                  thoughtsText + u" 条"_s);
    out.paragraph(u"---"_s);

    for (const ArticleExportBundle& bundle : bundles) {
        const QList<Highlight> highlights = bundle.countedHighlights();
        // Comes before anything is added for the article, so a skipped one leaves no heading or
        // rule behind.
        if (highlights.isEmpty() && bundle.articleNotes.isEmpty())
            continue;
        const Article& article = bundle.article;
        out.paragraph(u"## 《"_s + markdownLine(article.title) + u"》"_s);
        if (!article.author.isEmpty())
            out.line(u"- **作者**："_s + markdownLine(article.author));
        out.line(u"- **来源**："_s + article.source.label());
        if (!article.url.isEmpty())
            out.line(u"- **原文链接**："_s + markdownLine(article.url));
        out.line(u"- **精读进度**："_s + percentText(article.readProgress));
        out.paragraph(u"- **统计**："_s + QString::number(highlights.size()) + u" 处划线 · "_s +
                      QString::number(bundle.articleNotes.size()) + u" 篇札记"_s);
        if (!highlights.isEmpty()) {
            out.paragraph(u"### 划线与想法"_s);
            for (const Highlight& highlight : highlights) {
                out.paragraph(markdownQuote(highlight.quote));
                for (const HighlightNote& note : highlight.notes)
                    out.paragraph(u"💡 **思考**："_s + markdownText(note.content));
                // The stored percentage is a fraction: 0.4567 is shown as 45.7%.
                out.paragraph(u"—— "_s + formatDateTime(highlight.createdAt) + u" · 进度 "_s +
                              QString::number(highlight.percentage * 100.0, 'f', 1) + u'%');
            }
        }
        if (!bundle.articleNotes.isEmpty()) {
            out.paragraph(u"### 全篇札记"_s);
            for (const ArticleNote& note : bundle.articleNotes)
                out.line(u"- "_s + markdownText(note.content) + u" *("_s + formatDateTime(note.createdAt) +
                         u")*"_s);
            out.line();
        }
        out.paragraph(u"---"_s);
        // The first flush also carries the front matter and the totals.
        out.flush();
    }
    // Delivers the header when no article had notes. Otherwise the buffer is empty here and the
    // sink receives an empty piece.
    out.flush();
}

QString readingListCsv(const QList<ArticleExportBundle>& bundles)
{
    return collected([&](const TextSink& sink) {
        // The bundles are used as given; no files are read on this path.
        writeReadingListCsv(sink, bundles.size(), [&bundles](qsizetype index) { return bundles[index]; });
    });
}

void writeReadingListCsv(const TextSink& sink, qsizetype articleCount, const BundleAt& bundleAt)
{
    using export_formats::escapeCsv;
    const auto write = [&sink](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sink(std::string_view(utf8.constData(), size_t(utf8.size())));
    };
    // The byte-order mark lets spreadsheet programs recognise the file as UTF-8, which the Chinese
    // headings need.
    write(
        QString(QChar(0xFEFF)) +
        u"ID,标题,作者,来源平台,原文链接,收藏时间,阅读进度,划线条数,想法条数,全篇札记数,本地图片数,有无正文\n"_s);
    for (qsizetype index = 0; index < articleCount; ++index) {
        // Held for one pass of the loop, so an article's content is released before the next one
        // is fetched.
        const ArticleExportBundle bundle = bundleAt(index);
        const Article& article = bundle.article;
        // The order must follow the header line above. Text fields are escaped, while figures and
        // the yes/no mark made here need no escaping. Empty content counts as having none, as it
        // does in the archive.
        const QStringList fields = {
            escapeCsv(article.id),
            escapeCsv(article.title),
            escapeCsv(article.author),
            escapeCsv(article.source.label()),
            escapeCsv(article.url),
            escapeCsv(formatDateTime(article.savedAt)),
            percentText(article.readProgress),
            QString::number(bundle.countedHighlights().size()),
            QString::number(bundle.countedThoughts()),
            QString::number(bundle.articleNotes.size()),
            QString::number(bundle.imageFiles.size()),
            bundle.content && !bundle.content->isEmpty() ? u"是"_s : u"否"_s,
        };
        write(fields.join(u',') + u'\n');
    }
}

} // namespace export_texts
