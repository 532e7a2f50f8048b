/*
 * Builds a short text from the newest day files: a device line, then one JSON record per line.
 * collect hands the folder and time to collectFrom on a background thread. There the records are
 * split into errors, warnings and others, pick chooses from the end of each group, and lines are
 * dropped from the front until the text fits. A failure inside collectFrom is logged and gives an
 * empty string.
 */
#include "account/src/log/feedback_log_collector.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/log_readable.h"
#include "account/src/log/log_record.h"
#include "account/src/log/log_writer.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <deque>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

using Records = std::deque<ordered_json>;

// The two newest day files with an eight-digit date, newest first.
QStringList newestDayFiles(const QString& dir)
{
    static const QRegularExpression dayFile(u"local-\\d{8}\\.jsonl$"_s);
    QStringList paths;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = QDir(dir).filePath(name);
        if (dayFile.match(path).hasMatch())
            paths << path;
    }
    // The paths differ only in their file names, and with year, month and day in that order, text
    // order is date order.
    std::sort(paths.begin(), paths.end(), std::greater<>());
    return paths.mid(0, 2);
}

// Every JSON object of `path`, in file order; throws when the file cannot be read.
void readObjects(const QString& path, Records& into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("unreadable log file");
    // The two-character break comes first in the pattern, so "\r\n" counts as one break and not
    // two.
    static const QRegularExpression lineBreak(u"\\r\\n|\\r|\\n"_s);
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(lineBreak)) {
        // Parsing runs with exceptions off: a damaged or empty line gives a discarded value, which
        // is no object and is skipped.
        ordered_json value = ordered_json::parse(line.toStdString(), nullptr, false);
        if (value.is_object())
            into.push_back(std::move(value));
    }
}

// Cuts every top-level text longer than the limit, without splitting a surrogate pair.
ordered_json trimmed(ordered_json record)
{
    // Texts inside nested objects or arrays are left at full length.
    for (auto& [key, value] : record.items()) {
        if (!value.is_string())
            continue;
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.size() <= FeedbackLogCollector::kMaxTextLength)
            continue;
        // A text of 500 units becomes 300 plus the ellipsis. If unit 300 is the first half of a
        // surrogate pair, 299 are kept, as half a pair is not valid text.
        qsizetype cut = FeedbackLogCollector::kMaxTextLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        value = QString(text.left(cut) + u"…"_s).toStdString();
    }
    return record;
}

// Picks up to the record limit, newest of a group first, with the error and warning quotas.
std::vector<ordered_json> pick(Records& errors, Records& warnings, Records& others)
{
    std::vector<ordered_json> picked;
    int errorsPicked = 0;
    int warningsPicked = 0;
    const auto takeNewest = [&picked](Records& group) {
        // Records join their group in file order, so the last is the newest. The moved-from
        // element is removed at once.
        picked.push_back(trimmed(std::move(group.back())));
        group.pop_back();
    };
    // The quotas reserve room first, and what is left goes to others, then to spare warnings, then
    // to spare errors. With 20 errors, 5 warnings and 30 others, 15 errors, 5 warnings and 20
    // others are picked; with 20, 12 and 3, all 35 are.
    while (static_cast<int>(picked.size()) < FeedbackLogCollector::kMaxRecords) {
        if (errorsPicked < FeedbackLogCollector::kErrorQuota && !errors.empty()) {
            takeNewest(errors);
            ++errorsPicked;
        } else if (warningsPicked < FeedbackLogCollector::kWarningQuota && !warnings.empty()) {
            takeNewest(warnings);
            ++warningsPicked;
        } else if (!others.empty()) {
            takeNewest(others);
        } else if (!warnings.empty()) {
            takeNewest(warnings);
        } else if (!errors.empty()) {
            takeNewest(errors);
        } else {
            break;
        }
    }
    return picked;
}

QString deviceLine(const QString& appLabel, qint64 nowMs)
{
    QString message = u"platform="_s + log_readable::platformName();
    if (!appLabel.isEmpty())
        message += u" app="_s + appLabel;
    message += u" os="_s + log_readable::osVersion();
    ordered_json device = ordered_json::object();
    device["ts"] = nowMs;
    device["type"] = "info";
    device["tag"] = "device";
    device["message"] = message.toStdString();
    return QString::fromStdString(device.dump());
}

// Plain function: keeps temporaries out of the coroutine frame.
QFuture<QString> collectInBackground(const QString& appLabel)
{
    // The folder and time are read on the calling thread, and the background work gets copies.
    // Without a log folder the empty path makes collectFrom return an empty excerpt.
    const QString dir = UnifiedLog::logDirPath().value_or(QString());
    const qint64 nowMs = UnifiedLog::clock().nowMs();
    return runInBackground<QString>(
        [dir, appLabel, nowMs] { return FeedbackLogCollector::collectFrom(dir, appLabel, nowMs); });
}

} // namespace

QCoro::Task<QString> FeedbackLogCollector::collect(QString appLabel)
{
    QFuture<QString> excerpt = collectInBackground(appLabel);
    co_return co_await excerpt;
}

QString FeedbackLogCollector::collectFrom(const QString& dir, const QString& appLabel, qint64 nowMs)
{
    try {
        if (dir.isEmpty() || !QDir(dir).exists())
            return {};
        const QStringList files = newestDayFiles(dir);
        // The newest file first, so a full day before can never crowd out today's records; the
        // older file, when needed, goes in front to keep the records in time order.
        Records records;
        for (const QString& path : files) {
            Records older;
            readObjects(path, older);
            records.insert(records.begin(), std::make_move_iterator(older.begin()),
                           std::make_move_iterator(older.end()));
            // A newest file with 160 records or more is enough, and the older one is not opened.
            if (static_cast<int>(records.size()) >= kEnoughRecords)
                break;
        }
        if (records.empty())
            return {};

        Records errors, warnings, others;
        for (ordered_json& record : records) {
            // A record without a type gets an empty kind and lands in others.
            const auto type = record.find("type");
            const QString kind = type == record.end() ? QString() : logValueText(*type);
            Records& group = kind == u"error"_s || kind == u"crash"_s ? errors
                             : kind == u"warn"_s                      ? warnings
                                                                      : others;
            group.push_back(std::move(record));
        }
        const std::vector<ordered_json> picked = pick(errors, warnings, others);

        QStringList lines{deviceLine(appLabel, nowMs)};
        // Walking backwards puts the last picked record first, so errors and warnings taken under
        // their quotas end up at the bottom, each group from older to newer.
        for (auto it = picked.crbegin(); it != picked.crend(); ++it)
            lines << QString::fromStdString(it->dump());

        // Each line counts one extra unit for its newline, so the total is exactly the length of
        // the returned text.
        qsizetype total = 0;
        for (const QString& line : lines)
            total += line.size() + 1;
        // Index 1 is the record picked last, the least important one; the device line at index 0
        // stays.
        while (lines.size() > 1 && total > kMaxExcerpt) {
            total -= lines.at(1).size() + 1;
            lines.removeAt(1);
        }
        return lines.join(u'\n') + u"\n"_s;
    } catch (...) {
        // The feedback goes without an excerpt; the log itself says why.
        logCaught(u"FeedbackLogCollector"_s, u"log excerpt failed"_s);
        return {};
    }
}
