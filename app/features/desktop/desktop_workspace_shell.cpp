/*
 * Holds the workspace's layout mode, set at construction and replaced by setLayoutMode, and a
 * guarded pointer to the start-up object, which turns null by itself when that object is
 * destroyed.
 */
#include "app/features/desktop/desktop_workspace_shell.h"

#include "app/features/shell/startup_ready.h"

DesktopWorkspaceShell::DesktopWorkspaceShell(StartupReady* startupReady, DesktopLayoutMode mode,
                                             QWidget* parent)
    : QWidget(parent)
    , startupReady_(startupReady)
    , mode_(mode)
{}

DesktopWorkspaceShell::~DesktopWorkspaceShell() = default;

void DesktopWorkspaceShell::setLayoutMode(DesktopLayoutMode mode)
{
    mode_ = mode;
}

void DesktopWorkspaceShell::openArticleById(const QString& id)
{
    Q_UNUSED(id);
}

void DesktopWorkspaceShell::focusSearch(const QString& text)
{
    Q_UNUSED(text);
}
