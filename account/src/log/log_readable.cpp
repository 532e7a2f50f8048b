/*
 * Turns stored JSON records into the plain text a user exports, and builds the environment block
 * that goes above it. The title takes its data from the first and last records, then each record
 * adds one line. Fields are looked up by key, and a missing or wrongly typed one is left out or
 * shown as a fallback instead of failing the export. Nothing here keeps state between calls.
 */
#include "account/src/log/log_readable.h"

#include "account/src/log/log_record.h"

#include <QStringList>
#include <QSysInfo>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace log_readable {

namespace {

QString two(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString dateForm(const QDate& date)
{
    return QString::number(date.year()) + u"-"_s + two(date.month()) + u"-"_s + two(date.day());
}

// Gives -1 for a missing or non-integer stamp. That still formats as a time, the last millisecond
// before the epoch, so in a UTC zone such a record's line starts with "[23:59:59]".
qint64 tsOf(const ordered_json& record)
{
    const auto it = record.find("ts");
    return it != record.end() && it->is_number_integer() ? it->get<qint64>() : -1;
}

// A key's value as text: empty when missing.
QString textOf(const ordered_json& record, const char* key)
{
    const auto it = record.find(key);
    return it == record.end() ? QString() : logValueText(*it);
}

// A key's value when it is a non-empty text.
QString nonEmptyText(const ordered_json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString timeForm(qint64 ms)
{
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms).time();
    return two(time.hour()) + u":"_s + two(time.minute()) + u":"_s + two(time.second());
}

QString rangeForm(qint64 ms)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    return dateForm(at.date()) + u" "_s + two(at.time().hour()) + u":"_s + two(at.time().minute());
}

QString fullForm(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    const QTime time = local.time();
    return dateForm(local.date()) + u" "_s + two(time.hour()) + u":"_s + two(time.minute()) + u":"_s +
           two(time.second());
}

// Type "debug", tag "Net", message "up" and ms 12 give "[09:05:07] debug/Net up costMs=12". Absent
// parts are never added to the list, so the join leaves no double spaces.
QString line(const ordered_json& record)
{
    QStringList parts;
    parts << textOf(record, "type") + u"/"_s + textOf(record, "tag");
    for (const char* key : {"op", "message"}) {
        const QString text = nonEmptyText(record, key);
        if (!text.isEmpty())
            parts << text;
    }
    for (const char* key : {"input", "output"}) {
        const auto it = record.find(key);
        // Only objects can be flattened to key=value pairs; any other value is left out here,
        // though consoleLine prints it.
        if (it != record.end() && it->is_object())
            parts << flattenLogMap(*it);
    }
    const auto err = record.find("err");
    if (err != record.end() && err->is_object())
        parts << u"err="_s + textOf(*err, "msg");
    const auto ms = record.find("ms");
    if (ms != record.end() && ms->is_number_integer() && ms->get<qint64>() >= 0)
        parts << u"costMs="_s + QString::number(ms->get<qint64>());
    return u"["_s + timeForm(tsOf(record)) + u"] "_s + parts.join(u' ');
}

QString format(const QList<ordered_json>& records, const QString& appName)
{
    // UnifiedLog::exportFile recognises an empty log by how this text begins, so it must be
    // returned without a title above it.
    if (records.isEmpty())
        return kEmptyText;
    // Relies on the caller's order, oldest first. Version and session come from the newest record
    // because the list may span several runs.
    const ordered_json& oldest = records.first();
    const ordered_json& newest = records.last();
    QString text = (appName.isEmpty() ? u"本地日志"_s : appName + u" 本地日志"_s) + u"\n"_s;
    text += u"版本: "_s + textOf(newest, "v") + u"  会话: "_s + textOf(newest, "sid") + u"  时间: "_s +
            rangeForm(tsOf(oldest));
    // A single record shows one time instead of a range.
    if (tsOf(newest) != tsOf(oldest))
        text += u" ~ "_s + rangeForm(tsOf(newest));
    text += u"  共 "_s + QString::number(records.size()) + u" 条\n"_s;
    text += u"---\n"_s;
    for (const ordered_json& record : records)
        text += line(record) + u"\n"_s;
    return text;
}

QString exportHeader(const QDateTime& now, const QList<QPair<QString, QString>>& extra)
{
    QString header = u"========== 环境信息 ==========\n"_s;
    header += u"导出时间："_s + fullForm(now) + u"\n"_s;
    header += u"系统："_s + platformName() + u" "_s + osVersion() + u"\n"_s;
    for (const auto& [key, value] : extra) {
        // A blank key drops its whole entry, while an empty value is still written.
        if (!key.trimmed().isEmpty())
            header += key + u"："_s + value + u"\n"_s;
    }
    header += QString(30, u'=') + u"\n"_s;
    return header;
}

QString platformName()
{
    return u"linux"_s;
}

QString osVersion()
{
    return QSysInfo::prettyProductName() + u" "_s + QSysInfo::kernelVersion();
}

} // namespace log_readable
