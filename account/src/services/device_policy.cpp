#include "account/src/services/device_policy.h"

#include "account/src/log/stats_policy.h"

DeviceReportPolicy defaultDeviceReportPolicy()
{
    return [] {
        return StatsPolicy::shouldReportDevice();
    };
}
