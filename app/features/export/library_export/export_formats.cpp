/*
 * Turns times and texts into the forms the exports use: UTC ISO text, two local-time layouts, and
 * escaping for CSV fields and quoted YAML. The local layouts depend on the machine's time zone.
 */
#include "app/features/export/library_export/export_formats.h"

#include "app/core/database/iso_time.h"

using namespace Qt::StringLiterals;

namespace export_formats {

namespace {

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

} // namespace

QString formatIso(const QDateTime& time)
{
    return isoUtcText(time);
}

QString formatDateTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day()) +
           u' ' + twoDigits(clock.hour()) + u':' + twoDigits(clock.minute());
}

QString formatDateCompact(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    // Local 5 March 2024, 07:08:09 gives "20240305_070809".
    return QString::number(date.year()) + twoDigits(date.month()) + twoDigits(date.day()) + u'_' +
           twoDigits(clock.hour()) + twoDigits(clock.minute()) + twoDigits(clock.second());
}

QString escapeCsv(const QString& value)
{
    static const QString formulaStarts = u"=+-@\t\r"_s;
    QString field = value;
    // Spreadsheets may run a field with such a start as a formula; the apostrophe makes it text.
    // This comes before quoting, which would hide the first character: =1,2 becomes "'=1,2" with
    // its double quotes.
    if (!field.isEmpty() && formulaStarts.contains(field.front()))
        field.prepend(u'\'');
    const bool needsQuotes =
        field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
    if (!needsQuotes)
        return field;
    field.replace(u'"', u"\"\""_s);
    return u'"' + field + u'"';
}

QString escapeYamlQuoted(const QString& value)
{
    QString text = value;
    // Backslashes go first, or those added for the quotes would be doubled.
    text.replace(u'\\', u"\\\\"_s);
    text.replace(u'"', u"\\\""_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace export_formats
