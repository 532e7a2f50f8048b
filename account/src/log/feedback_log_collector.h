#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The compact log excerpt attached to a feedback report: a device line, then at most 40 recent
// records as JSON lines, within 32,768 UTF-16 units.
class FeedbackLogCollector {
public:
    static constexpr int kMaxRecords = 40;
    static constexpr int kErrorQuota = 15;
    static constexpr int kWarningQuota = 10;
    static constexpr int kEnoughRecords = 160;
    static constexpr qsizetype kMaxTextLength = 300;
    static constexpr qsizetype kMaxExcerpt = 32768;

    // Reads off the UI thread. Empty when there is no log or anything fails; never throws.
    // `appLabel` follows "app=" in the device line.
    [[nodiscard]] static QCoro::Task<QString> collect(QString appLabel);

    // The excerpt of the log folder `dir`, with `nowMs` as the device line's time. Blocking.
    static QString collectFrom(const QString& dir, const QString& appLabel, qint64 nowMs);
};
