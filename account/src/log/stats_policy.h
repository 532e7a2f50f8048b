#pragma once

#include <QCoro/QCoroTask>

// Whether the device id may be reported to the maker's server: not from a debug build.
class StatsPolicy {
public:
    // Decided once per process; a "no" is logged once.
    [[nodiscard]] static QCoro::Task<bool> shouldReportDevice();

    // Forgets the kept answer.
    static void resetForTesting();
};
