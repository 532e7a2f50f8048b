#pragma once

#include <QCoro/QCoroTask>
#include <functional>

// Whether the device id may be sent to the maker's server (StatsPolicy::shouldReportDevice in
// the app; tests hand in their own answer).
using DeviceReportPolicy = std::function<QCoro::Task<bool>()>;

DeviceReportPolicy defaultDeviceReportPolicy();
