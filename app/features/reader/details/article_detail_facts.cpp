/*
 * Works out the facts shown about an article: figures measured on disk and short texts derived
 * from its record and related lists. For the figures, background work reads and decodes the
 * content file, counts its words, derives the reading time from that count, and walks the folder
 * holding the file for its size. A missing content file yields no figures, while a failure on the
 * way throws instead of returning partly filled ones.
 */
#include "app/features/reader/details/article_detail_facts.h"

#include "account/src/async/background_work.h"
#include "app/features/library/percent_figures.h"
#include "app/features/library/publish_date.h"
#include "app/features/reader/page/reader_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// QChar's own letter test would also accept Chinese characters, and a whole sentence would then
// count as one word.
bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Queries the disk through a new QFileInfo, because the walk's entry may hold cached attributes.
qint64 measuredFileSize(const QFileInfo& file)
{
    // A file that went away during the walk is a failure of the whole measurement.
    QFileInfo fresh(file.filePath());
    if (!fresh.exists())
        throw std::runtime_error("file disappeared: " + file.fileName().toStdString());
    return fresh.size();
}

ArticleDetailStats countContentFile(const QString& path)
{
    const QByteArray bytes = readReaderFile(path);
    // Stateless makes a sequence cut off at the end of the file an error instead of input held for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("content is not valid UTF-8");
    ArticleDetailStats stats;
    stats.words = countArticleWords(text);
    stats.minutes = articleReadMinutes(stats.words);
    stats.folderSize = formatArticleFolderSize(articleFolderBytes(QFileInfo(path).absolutePath()));
    return stats;
}

} // namespace

// Each run of ASCII letters and digits is one word, and so is each character from U+4E00 to
// U+9FA5. Anything else only ends a run: "Qt6 阅读" gives 3, "don't" gives 2.
int countArticleWords(QStringView text)
{
    int words = 0;
    bool inRun = false;
    for (const QChar c : text) {
        if (isAsciiWordCharacter(c)) {
            if (!inRun)
                ++words;
            inRun = true;
            continue;
        }
        inRun = false;
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            ++words;
    }
    return words;
}

// Rounds up at 400 words a minute, with a minimum of 1: 0 and 400 words give 1, 401 gives 2.
int articleReadMinutes(int words)
{
    return std::max(1, (words + 399) / 400);
}

QString formatArticleFolderSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576)
        return QString::number(static_cast<double>(bytes) / 1024, 'f', 1) + u" KB"_s;
    return QString::number(static_cast<double>(bytes) / 1048576, 'f', 1) + u" MB"_s;
}

// Recurses into subfolders. A folder that is gone adds 0, but one that cannot be listed fails the
// whole measurement.
qint64 articleFolderBytes(const QString& folder)
{
    const QFileInfo root(folder);
    if (!root.exists())
        return 0;
    if (!root.isDir() || !root.isReadable())
        throw std::runtime_error("folder cannot be listed: " + root.fileName().toStdString());
    qint64 total = 0;
    // Links are listed (System) but neither followed nor counted.
    QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo entry = walk.fileInfo();
        // Must come before isDir(), which follows links: a link to a parent folder would otherwise
        // recurse in a loop.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            total += articleFolderBytes(entry.filePath());
        else if (entry.isFile())
            total += measuredFileSize(entry);
    }
    return total;
}

QCoro::Task<std::optional<ArticleDetailStats>> computeArticleDetailStats(std::optional<QString> contentPath)
{
    if (!contentPath || contentPath->isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<ArticleDetailStats>> working =
        runInBackground([path = *contentPath]() -> std::optional<ArticleDetailStats> {
            // Checked inside the background work because it touches the disk too.
            if (!QFileInfo::exists(path))
                return std::nullopt;
            return countContentFile(path);
        });
    std::optional<ArticleDetailStats> stats = co_await std::move(working);
    co_return stats;
}

QString articleDetailMetaLine(const Article& article)
{
    QStringList parts;
    if (!article.author.isEmpty())
        parts << article.author;
    parts << article.source.label();
    const QString published = publishDateText(article.publishedAt.value_or(QString()));
    if (!published.isEmpty())
        parts << u"发布于 "_s + published;
    // Local time decides the day: saved at 20:00 UTC on 5 March, it reads as 6 March in UTC+8.
    const QDate saved = article.savedAt.toLocalTime().date();
    parts << u"%1-%2-%3 收藏"_s.arg(saved.year())
                 .arg(saved.month(), 2, 10, QChar(u'0'))
                 .arg(saved.day(), 2, 10, QChar(u'0'));
    return parts.join(u" · "_s);
}

QString articleDetailProgressText(double progress)
{
    return QString::number(truncatedPercent(progress)) + u"%"_s;
}

QString articleStatusLabel(ArticleStatus status)
{
    switch (status) {
    case ArticleStatus::Unread:
        return u"未读"_s;
    case ArticleStatus::Reading:
        return u"阅读中"_s;
    case ArticleStatus::Read:
        return u"已读"_s;
    }
    // Reached only by a value outside the enumerators, which reads as unread.
    return u"未读"_s;
}

// Three collections show the first one's name followed by " +2".
QString articleCollectionsLabel(const QList<Collection>& collections)
{
    if (collections.isEmpty())
        return u"加入合集"_s;
    if (collections.size() == 1)
        return collections.first().name;
    return collections.first().name + u" +"_s + QString::number(collections.size() - 1);
}

// Highlights without notes add nothing: two article notes and highlights holding 0 and 3 notes
// give 5.
int articleThoughtCount(const QList<Highlight>& highlights, const QList<ArticleNote>& notes)
{
    qsizetype count = notes.size();
    for (const Highlight& highlight : highlights)
        count += highlight.notes.size();
    return static_cast<int>(count);
}
