/*
 * Starts workspace coroutines detached, so that callers need not wait for them.
 */
#include "app/features/desktop/workspace/desktop_workspace_host.h"

#include "account/src/async/detached_task.h"

void runDesktopWorkspaceTask(QCoro::Task<> task)
{
    startDetached(std::move(task), kDesktopWorkspaceErrorZone);
}
