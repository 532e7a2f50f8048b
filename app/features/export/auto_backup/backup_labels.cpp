/*
 * Turns backup times and snapshot file names into the short texts of the settings screen.
 */
#include "app/features/export/auto_backup/backup_labels.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace backup_labels {

QString lastLabel(const std::optional<QDateTime>& last, const QDateTime& now)
{
    if (!last)
        return u"尚未备份"_s;
    // Whole minutes: 59,999 ms gives 0 and reads as just now, and so does a `last` that lies after
    // `now`.
    const qint64 minutes = last->msecsTo(now) / 60'000;
    if (minutes < 1)
        return u"刚刚"_s;
    if (minutes < 60)
        return u"%1 分钟前"_s.arg(minutes);
    // 150 minutes give 2 hours; 1,440 already fall through to the date.
    if (minutes < 24 * 60)
        return u"%1 小时前"_s.arg(minutes / 60);
    return last->toLocalTime().toString(u"yyyy-MM-dd"_s);
}

QString timeLabel(const QString& name)
{
    // Not anchored, so a suffix such as "_2.json.gz" still matches and is left out of the label.
    static const QRegularExpression pattern(
        u"lm_backup_([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})"_s);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return name;
    return u"%1-%2-%3 %4:%5:%6"_s.arg(match.captured(1), match.captured(2), match.captured(3),
                                      match.captured(4), match.captured(5), match.captured(6));
}

} // namespace backup_labels
