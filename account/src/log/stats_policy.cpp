/*
 * Answers from a build-time flag whether the device may be reported, and keeps that answer for
 * later callers under one lock.
 */
#include "account/src/log/stats_policy.h"

#include "account/src/log/unified_log.h"

#include <QMutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QMutex decisionMutex;
std::optional<bool> decision;

// A debug build stands for the debug package: there is no package id on Linux.
constexpr bool kDebugBuild =
#ifdef LUMORA_DEBUG_BUILD
    true;
#else
    false;
#endif

} // namespace

QCoro::Task<bool> StatsPolicy::shouldReportDevice()
{
    bool decidedNow = false;
    bool answer = false;
    {
        QMutexLocker lock(&decisionMutex);
        if (!decision) {
            decision = !kDebugBuild;
            decidedNow = true;
        }
        answer = *decision;
    }
    // Logged after the lock is released, and only by the call that made the decision, so
    // concurrent callers don't repeat the message.
    if (decidedNow && !answer)
        UnifiedLog::info(u"StatsPolicy"_s, u"debug 测试包：设备统计不上报（deviceId 置空）"_s);
    co_return answer;
}

// The next call decides again and, in a debug build, logs again.
void StatsPolicy::resetForTesting()
{
    QMutexLocker lock(&decisionMutex);
    decision.reset();
}
