#pragma once

#include "app/features/desktop/workspace/desktop_workspace_seams.h"

// The sidebar's collection flows: create and rename through the collection dialog, delete after a
// confirmation, and the drop of list rows on a collection. Each ends on a toast and a reload of
// the workspace; a failed write is logged and toasted, and leaves the section as it was.
class DesktopCollectionDialogFlows final : public DesktopCollectionFlows {
public:
    QCoro::Task<> create(DesktopWorkspaceShellState& state, QWidget* context) override;
    QCoro::Task<> rename(DesktopWorkspaceShellState& state, QWidget* context, Collection collection) override;
    QCoro::Task<> remove(DesktopWorkspaceShellState& state, QWidget* context, Collection collection) override;
    QCoro::Task<> drop(DesktopWorkspaceShellState& state, QWidget* context, QList<Article> articles,
                       Collection collection) override;
};
