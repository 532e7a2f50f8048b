#include "app/features/reader/share/share_format.h"

#include "app/features/library/article.h"

using namespace Qt::StringLiterals;

namespace {

// What one file name may hold on the file systems the library lives on.
constexpr qsizetype kMaxFileNameBytes = 255;

QString shareSafeTitle(const QString& title)
{
    static const QString forbidden = u"\\/:*?\"<>|"_s;
    QString safe = title;
    for (QChar& c : safe) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return safe;
}

} // namespace

QString shareFormatTabLabel(ShareFormat format)
{
    switch (format) {
    case ShareFormat::full:
        return u"全文长卷"_s;
    case ShareFormat::link:
        return u"原文链接"_s;
    case ShareFormat::digest:
        break;
    }
    return u"精读长卷"_s;
}

QString shareFormatButtonLabel(ShareFormat format)
{
    switch (format) {
    case ShareFormat::full:
        return u"分享全文长图"_s;
    case ShareFormat::link:
        return u"分享链接"_s;
    case ShareFormat::digest:
        break;
    }
    return u"分享精读长卷"_s;
}

QString shareCardFileName(ShareFormat format, const QString& title)
{
    const QString head =
        u"Lumora_"_s + (format == ShareFormat::full ? u"全文长图"_s : u"精读长卷"_s) + u"_《"_s;
    const QString tail = u"》.png"_s;
    QString safe = shareSafeTitle(title);
    const qsizetype room = kMaxFileNameBytes - (head + tail).toUtf8().size();
    // Every character takes a byte at least, so the cutting below starts near the end.
    if (safe.size() > room) {
        safe.truncate(room);
        if (!safe.isEmpty() && safe.back().isHighSurrogate())
            safe.chop(1);
    }
    while (safe.toUtf8().size() > room) {
        // Whole characters only: a surrogate pair goes as one.
        safe.chop(safe.size() >= 2 && safe.back().isLowSurrogate() ? 2 : 1);
    }
    return head + safe + tail;
}

QString shareLinkText(const Article& article)
{
    const QString title = u"《"_s + article.title + u"》"_s;
    return article.url.isEmpty() ? title : title + u'\n' + article.url;
}
