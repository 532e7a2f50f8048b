/*
 * Builds the Chinese wording of the recycle bin from counts, byte sizes and items; the functions
 * keep no state, and only the banner calls another of them, for its size part.
 */
#include "app/features/mine/recycle_bin_texts.h"

#include <cmath>

using namespace Qt::StringLiterals;

QString recycleBinSizeText(qint64 bytes)
{
    if (bytes < 1)
        return {};
    if (bytes >= 1'048'576)
        return QString::number(double(bytes) / 1'048'576.0, 'f', 1) + u" MB"_s;
    // Halves round up, so 1536 bytes give "2 KB"; 1 048 575 bytes still land here and give "1024
    // KB".
    return QString::number(std::llround(double(bytes) / 1024.0)) + u" KB"_s;
}

QString recycleBinBanner(const QList<RecycleBinItem>& items)
{
    qint64 bytes = 0;
    for (const RecycleBinItem& item : items)
        bytes += item.bytes;
    const QString size = recycleBinSizeText(bytes);
    // An empty size text drops its separator too, so a bin of zero bytes shows just the article
    // count.
    const QString sizePart = size.isEmpty() ? QString() : u" · 占用 "_s + size;
    return u"移入回收站的文章保留 30 天（共 "_s + QString::number(items.size()) + u" 篇"_s + sizePart +
           u"），到期自动清理"_s;
}

QString recycleBinBadge(int highlights, int notes)
{
    if (highlights > 0 && notes > 0)
        return QString::number(highlights) + u" 划线 · "_s + QString::number(notes) + u" 想法"_s;
    if (highlights > 0)
        return QString::number(highlights) + u" 划线"_s;
    if (notes > 0)
        return QString::number(notes) + u" 想法"_s;
    return {};
}

QString recycleBinDaysLeft(int daysLeft)
{
    return u"· "_s + QString::number(daysLeft) + u" 天后清理"_s;
}

QString recycleBinPurgeMessage(const RecycleBinItem& item)
{
    const QString title = item.article.title;
    // One count above zero is enough to name both: 2 highlights without notes read "2 条划线、0 条想法".
    if (item.highlightCount > 0 || item.noteCount > 0)
        return u"将永久删除《"_s + title + u"》的本地正文、配图以及 "_s +
               QString::number(item.highlightCount) + u" 条划线、"_s + QString::number(item.noteCount) +
               u" 条想法，删除后无法找回。"_s;
    return u"将永久删除《"_s + title + u"》的本地正文与配图，删除后无法找回。"_s;
}

QString recycleBinEmptyMessage(int count)
{
    return u"将永久清理回收站内的 "_s + QString::number(count) +
           u" 篇文章、离线图片及全部划线与想法，操作不可撤销。"_s;
}
