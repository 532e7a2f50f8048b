#include "account/src/log/stats_policy.h"

QCoro::Task<bool> StatsPolicy::shouldReportDevice() {
    co_return true;
}

void StatsPolicy::resetForTesting() {}
