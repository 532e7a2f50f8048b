#pragma once

#include "account/src/cloud/transport/storage_unavailable.h"
#include "account/src/network/http_response.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class Clock;

// A request refused before it was sent: the storage asked for a pause that is not over yet.
class StoragePausedError : public StorageUnavailableError {
public:
    explicit StoragePausedError(std::chrono::milliseconds remaining);
};

// The pauses storages asked for in a Retry-After header, by storage address. One is shared by
// every transport that one CloudBackendMakers builds, so no stage and no run asks a storage again
// before the pause it asked for has passed. UI thread only.
class StoragePauses {
public:
    // The longest pause taken from a reply; a longer one (or a date far ahead) is cut to this, so a
    // broken header cannot stop sync for hours.
    static constexpr std::chrono::minutes kLongestPause{5};
    // The longest rest of a pause a request waits out before it goes; with more left it is refused.
    static constexpr std::chrono::seconds kLongestWait{5};

    // Notes the pause that `reply` from `storage` asks for, if it asks for one.
    void noteReply(const QString& storage, const HttpResponse& reply, const QDateTime& now);
    // Completes when a request may go to `storage`: at once without a pause, after a short rest
    // of one on `clock`; throws StoragePausedError when more than kLongestWait of it is left.
    [[nodiscard]] QCoro::Task<> awaitTurn(QString storage, Clock& clock) const;
    // What is left of `storage`'s pause; zero when there is none.
    std::chrono::milliseconds remaining(const QString& storage, const QDateTime& now) const;

private:
    QHash<QString, qint64> untilMs_;
};

// The storage of an address as its pauses are kept: scheme, host and port.
QString storageAddressOf(const QUrl& url);

// The pause a 429 or 503 reply asks for in its Retry-After header (delta-seconds or an HTTP date),
// cut to StoragePauses::kLongestPause; none for other statuses, without the header or when it
// cannot be read.
std::optional<std::chrono::milliseconds> retryAfterOf(const HttpResponse& reply, const QDateTime& now);
