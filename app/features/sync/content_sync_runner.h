#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// One sync run over the engines of the applied storage credential. The content sync engines plug
// in here when a credential is applied; without a runner nothing is scheduled.
class ContentSyncRunner {
public:
    virtual ~ContentSyncRunner() = default;
    [[nodiscard]] virtual QCoro::Task<> run(QString trigger) = 0;
};
