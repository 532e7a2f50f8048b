#include "account/src/log/feedback_log_collector.h"

QCoro::Task<QString> FeedbackLogCollector::collect(QString) {
    co_return QString();
}
