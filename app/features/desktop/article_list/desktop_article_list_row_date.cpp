/*
 * Words the age of a saved article, trying the finest unit first and falling back to a calendar
 * date after a week.
 */
#include "app/features/desktop/article_list/desktop_article_list_row_date.h"

using namespace Qt::StringLiterals;

QString desktopArticleRowDate(const QDateTime& savedAt, const QDateTime& now)
{
    const QDateTime saved = savedAt.toLocalTime();
    const QDateTime local = now.toLocalTime();
    // Division truncates, so 119 seconds count as 1 minute; a save time ahead of now gives zero or
    // less and reads as just now.
    const qint64 minutes = saved.secsTo(local) / 60;
    if (minutes < 1)
        return u"刚刚"_s;
    if (minutes < 60)
        return QString::number(minutes) + u"分钟前"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        if (saved.date() == local.date())
            return QString::number(hours) + u"小时前"_s;
        // Within a day but before midnight: no whole day has passed yet, the calendar says
        // yesterday.
        return u"1天前"_s;
    }
    // 47 hours give 1 day.
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u"天前"_s;
    const QDate date = saved.date();
    if (date.year() == local.date().year())
        return u"%1/%2"_s.arg(date.month()).arg(date.day());
    return u"%1/%2/%3"_s.arg(date.year()).arg(date.month()).arg(date.day());
}
