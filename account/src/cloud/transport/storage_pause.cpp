/*
 * Keeps, for each storage address, the moment until which no request should go out. Replies feed
 * noteReply, which reads Retry-After and extends that moment; before sending, awaitTurn looks at
 * what is left and returns, sleeps or throws. Both sides must use the same address text as key,
 * and times are compared as milliseconds since the epoch.
 */
#include "account/src/cloud/transport/storage_pause.h"

#include "account/src/cloud/transport/clock_sleep.h"
#include "account/src/cloud/transport/webdav_multistatus.h"
#include "account/src/utils/clock.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// "约 40 秒" or, from a minute on, "约 2 分钟" (rounded up).
QString durationText(std::chrono::milliseconds span)
{
    // Rounds up with a floor of one second: 1500 ms gives 2 seconds, while 59001 ms gives 60 and
    // so reads as 1 minute.
    const qint64 seconds = std::max<qint64>(1, (span.count() + 999) / 1000);
    if (seconds < 60)
        return u"约 %1 秒"_s.arg(seconds);
    return u"约 %1 分钟"_s.arg((seconds + 59) / 60);
}

} // namespace

StoragePausedError::StoragePausedError(std::chrono::milliseconds remaining)
    : StorageUnavailableError(u"云端服务繁忙，要求暂停访问，%1后再同步"_s.arg(durationText(remaining)))
{}

QString storageAddressOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString()
        .toLower();
}

std::optional<std::chrono::milliseconds> retryAfterOf(const HttpResponse& reply, const QDateTime& now)
{
    if (reply.status != 429 && reply.status != 503)
        return std::nullopt;
    QString value;
    // If the header occurs more than once, the last one counts.
    for (const auto& [header, text] : reply.headers) {
        if (header.compare("retry-after", Qt::CaseInsensitive) == 0)
            value = QString::fromLatin1(text).trimmed();
    }
    if (value.isEmpty())
        return std::nullopt;
    std::chrono::milliseconds wait{0};
    bool isSeconds = false;
    const qint64 seconds = value.toLongLong(&isSeconds);
    if (isSeconds) {
        if (seconds < 0)
            return std::nullopt;
        // Capping at a day before the conversion to milliseconds keeps a huge number from
        // overflowing; the final cut to kLongestPause follows below.
        wait = std::chrono::seconds(std::min<qint64>(seconds, 24 * 3600));
    } else {
        const std::optional<QDateTime> when = readHttpDate(value);
        if (!when)
            return std::nullopt;
        // A date already past gives zero, which noteReply ignores.
        wait = std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(*when)));
    }
    return std::min<std::chrono::milliseconds>(wait, StoragePauses::kLongestPause);
}

void StoragePauses::noteReply(const QString& storage, const HttpResponse& reply, const QDateTime& now)
{
    const std::optional<std::chrono::milliseconds> wait = retryAfterOf(reply, now);
    if (!wait || wait->count() <= 0)
        return;
    // A new entry starts at 0, and the later end wins: with a pause until 10:05, a reply at 10:01
    // asking for 10 seconds changes nothing.
    qint64& until = untilMs_[storage];
    until = std::max(until, now.toMSecsSinceEpoch() + wait->count());
}

QCoro::Task<> StoragePauses::awaitTurn(QString storage, Clock& clock) const
{
    const std::chrono::milliseconds left = remaining(storage, clock.now());
    if (left.count() <= 0)
        co_return;
    // Exactly 5000 ms left is still waited out; 5001 ms is refused.
    if (left > kLongestWait)
        throw StoragePausedError(left);
    ClockSleep sleep(clock, left);
    co_await std::move(sleep);
}

std::chrono::milliseconds StoragePauses::remaining(const QString& storage, const QDateTime& now) const
{
    const auto until = untilMs_.constFind(storage);
    // Ended pauses stay in the table, so the result is clamped at zero below.
    if (until == untilMs_.cend())
        return std::chrono::milliseconds{0};
    return std::chrono::milliseconds(std::max<qint64>(0, *until - now.toMSecsSinceEpoch()));
}
