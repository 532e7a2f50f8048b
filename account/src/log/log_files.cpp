/*
 * Keeps one JSON-lines file per day in a folder and bounds it in two ways: trim shortens a file by
 * line count, and applyRetention removes whole files by the date in their name. append runs both
 * after writing its line. Reading goes the other way, from the newest file and its last line
 * backwards until the limit is met. No state is kept between calls; each one looks at the disk
 * afresh.
 */
#include "account/src/log/log_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

const QString kPrefix = u"local-"_s;
const QString kSuffix = u".jsonl"_s;

bool isLogFileName(const QString& name)
{
    // Only the two ends are checked: "local-x.jsonl" passes and is listed and read, but retention
    // leaves it alone because it has no date.
    return name.startsWith(kPrefix) && name.endsWith(kSuffix) &&
           name.size() >= kPrefix.size() + kSuffix.size();
}

// The date of a "local-YYYYMMDD.jsonl" name; invalid when the part between is not such a date.
QDate dateOfName(const QString& name)
{
    const QString middle = name.mid(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (middle.size() != 8 || !std::all_of(middle.begin(), middle.end(), [](QChar c) { return c.isDigit(); }))
        return {};
    // Eight digits may still be no date: 20240230 gives an invalid QDate, which the caller must
    // check.
    return QDate(middle.left(4).toInt(), middle.mid(4, 2).toInt(), middle.right(2).toInt());
}

QList<QByteArray> linesOf(const QByteArray& content)
{
    // Content ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Empty content gives an empty list.
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString LogFiles::fileNameFor(QDate date)
{
    // Padding month and day to two digits keeps names sortable: 5 March 2024 becomes
    // local-20240305.jsonl.
    return kPrefix + QString::number(date.year()) + QString::number(date.month()).rightJustified(2, u'0') +
           QString::number(date.day()).rightJustified(2, u'0') + kSuffix;
}

bool LogFiles::append(const QString& dir, const QByteArray& line, const QDateTime& now)
{
    const QString path = QDir(dir).filePath(fileNameFor(now.date()));
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (written) {
        const QByteArray bytes = line + '\n';
        // A short write counts as a failure. The result speaks for this write alone, not for the
        // trimming or retention after it.
        written = file.write(bytes) == bytes.size();
        file.close();
    }
    if (written)
        trim(path);
    // Runs even when the write failed, so expired files still go.
    applyRetention(dir, now);
    return written;
}

bool LogFiles::trim(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    file.close();
    // Counting first keeps the common case (no trim) from splitting the whole file.
    const qsizetype count = content.count('\n') + (content.isEmpty() || content.endsWith('\n') ? 0 : 1);
    if (count <= kMaxLines)
        return true;
    // New lines are appended at the end, so the ones dropped from the front are the oldest.
    const QList<QByteArray> kept = linesOf(content).mid(kTrimDrop);
    // QSaveFile writes to a temporary file and replaces the log on commit, so a failure midway
    // leaves the old content whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(kept.join('\n') + '\n');
    return out.commit();
}

void LogFiles::applyRetention(const QString& dir, const QDateTime& now)
{
    if (dir.isEmpty())
        return;
    const QDir folder(dir);
    if (!folder.exists())
        return;
    const qint64 cutOff = now.toMSecsSinceEpoch() - kRetentionSecs * 1000;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isLogFileName(name))
            continue;
        const QDate date = dateOfName(name);
        if (!date.isValid())
            continue;
        // The start of the day decides, so a file goes as a whole once its midnight is before the
        // cut-off, even if its later records are younger.
        if (date.startOfDay().toMSecsSinceEpoch() < cutOff)
            QFile::remove(folder.filePath(name));
    }
}

QStringList LogFiles::listNewestFirst(const QString& dir)
{
    QStringList paths;
    if (dir.isEmpty())
        return paths;
    const QDir folder(dir);
    if (!folder.exists())
        return paths;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isLogFileName(name))
            paths << folder.filePath(name);
    }
    std::sort(paths.begin(), paths.end(), std::greater<>());
    return paths;
}

QList<ordered_json> LogFiles::readRecent(const QString& dir, int limit)
{
    QList<ordered_json> newestFirst;
    for (const QString& path : listNewestFirst(dir)) {
        // Older files are not opened once the limit is reached; a limit of zero reads nothing.
        if (newestFirst.size() >= limit)
            break;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read log file " + path.toStdString());
        const QList<QByteArray> lines = linesOf(file.readAll());
        for (auto it = lines.crbegin(); it != lines.crend() && newestFirst.size() < limit; ++it) {
            // A line that does not parse to an object is skipped and does not count towards the
            // limit.
            ordered_json record = ordered_json::parse(it->cbegin(), it->cend(), nullptr, false);
            if (record.is_object())
                newestFirst.append(std::move(record));
        }
    }
    // Collected from newest to oldest, the records are returned oldest first.
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}
