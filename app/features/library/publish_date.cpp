/*
 * Tries a full date, then a year with a month, then a mail date, and returns the trimmed text when
 * none of them fits. The order runs from the most to the least specific numeric form.
 */
#include "app/features/library/publish_date.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString chineseDate(int year, int month, int day)
{
    return u"%1年%2月%3日"_s.arg(year).arg(month).arg(day);
}

} // namespace

QString publishDateText(const QString& published)
{
    const QString text = published.trimmed();
    if (text.isEmpty())
        return QString();
    static const QRegularExpression day(
        uR"(^(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})(?:日|$|[\sT]))"_s);
    if (const QRegularExpressionMatch match = day.match(text); match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        // An impossible day such as 2024-02-30 falls through the later forms and comes back as
        // written.
        if (date.isValid())
            return chineseDate(date.year(), date.month(), date.day());
    }
    static const QRegularExpression month(uR"(^(\d{4})\s*[-/.年]\s*(\d{1,2})月?$)"_s);
    if (const QRegularExpressionMatch match = month.match(text); match.hasMatch()) {
        // The number drops a leading zero: "2024-03" gives 2024年3月.
        const int m = match.captured(2).toInt();
        if (m >= 1 && m <= 12)
            return u"%1年%2月"_s.arg(match.captured(1)).arg(m);
    }
    const QDateTime mailDate = QDateTime::fromString(text, Qt::RFC2822Date);
    // The date is read in the mail's own offset, without conversion to local time.
    if (mailDate.isValid())
        return chineseDate(mailDate.date().year(), mailDate.date().month(), mailDate.date().day());
    return text;
}
