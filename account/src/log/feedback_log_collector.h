#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The compact log excerpt attached to a feedback report: a device line, then at most 40 recent
// records as JSON lines, within 32,768 UTF-16 units.
class FeedbackLogCollector {
public:
    // Empty when there is no log or anything fails; never throws. `appLabel` follows "app=".
    [[nodiscard]] static QCoro::Task<QString> collect(QString appLabel);
};
