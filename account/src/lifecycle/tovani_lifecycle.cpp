/*
 * Default hooks that finish at once: co_return makes each body a coroutine, so a caller can await
 * the task even when nothing is overridden.
 */
#include "account/src/lifecycle/tovani_lifecycle.h"

QCoro::Task<> TovaniLifecycle::onAppStart()
{
    co_return;
}

QCoro::Task<> TovaniLifecycle::onHomeReady()
{
    co_return;
}

QCoro::Task<> TovaniLifecycle::onLoginSuccess(AccountSession, QString)
{
    co_return;
}

QCoro::Task<> TovaniLifecycle::onLogout()
{
    co_return;
}

void TovaniLifecycle::onCloudCredentialApplied(CloudCredential) {}

QCoro::Task<> TovaniLifecycle::onCloudCredentialCleared()
{
    co_return;
}

QCoro::Task<> TovaniLifecycle::onAppSection(Json)
{
    co_return;
}
