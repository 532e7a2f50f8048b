/*
 * Works out which columns stand beside the reader from the layout mode, the two stored flags, the
 * window's width and the host's section and selection. What is shown is computed on each call, so
 * a new selection counts without being announced here. On a resize the list pane gives way before
 * the sidebar; opening the inspector gives up the sidebar instead.
 */
#include "app/features/desktop/workspace/desktop_workspace_columns.h"

#include "account/src/log/unified_log.h"
#include "app/features/desktop/workspace/desktop_column_fit.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"

using namespace Qt::StringLiterals;

DesktopWorkspaceColumns::DesktopWorkspaceColumns(DesktopWorkspaceHost& host, DesktopLayoutMode mode)
    : host_(host)
    , mode_(mode)
    , sidebarCollapsed_(mode != DesktopLayoutMode::ThreePane)
{}

void DesktopWorkspaceColumns::setLayoutMode(DesktopLayoutMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    if (mode == DesktopLayoutMode::ThreePane)
        sidebarCollapsed_ = false;
    else if (mode == DesktopLayoutMode::TwoPane)
        // Without a list pane the sidebar is the only navigation.
        sidebarCollapsed_ = host_.section().isLibraryView();
    fit();
    Q_EMIT changed();
}

void DesktopWorkspaceColumns::toggleSidebar()
{
    sidebarCollapsed_ = !sidebarCollapsed_;
    // The list pane is passed as absent because listPaneShown hides it by itself when all three do
    // not fit.
    if (!sidebarCollapsed_ && inspectorShown() && !readerFits(true, false, true)) {
        // The latest choice wins: the sidebar asked for stays, the inspector goes.
        setInspectorOpen(false);
        // setInspectorOpen has already emitted changed, so falling through would ask for a second
        // rebuild.
        return;
    }
    Q_EMIT changed();
}

void DesktopWorkspaceColumns::setInspectorOpen(bool open)
{
    if (open == inspectorOpen_)
        return;
    inspectorOpen_ = open;
    // inspectorShown reads inspectorOpen_, so the flag must be set first. On closing the test is
    // false, and a collapsed sidebar stays collapsed.
    if (inspectorShown() && !sidebarCollapsed_ && !readerFits(true, true, true))
        sidebarCollapsed_ = true;
    Q_EMIT changed();
    UnifiedLog::behavior(u"desktop_inspector_toggled"_s, {.input = nlohmann::ordered_json{{"open", open}}});
}

void DesktopWorkspaceColumns::toggleInspectorForSelection()
{
    if (host_.selectedId())
        setInspectorOpen(!inspectorOpen_);
}

void DesktopWorkspaceColumns::setAvailableWidth(int width)
{
    if (width == availableWidth_)
        return;
    // Taken before the new width is stored, since all three can depend on it; a resize that alters
    // none of them emits nothing.
    const bool sidebarBefore = sidebarCollapsed_;
    const bool listBefore = listPaneShown();
    const int inspectorBefore = inspectorShown() ? inspectorWidth() : 0;
    availableWidth_ = width;
    fit();
    if (sidebarBefore != sidebarCollapsed_ || listBefore != listPaneShown() ||
        inspectorBefore != (inspectorShown() ? inspectorWidth() : 0))
        Q_EMIT changed();
}

bool DesktopWorkspaceColumns::inspectorShown() const
{
    const DesktopWorkspaceDeps& deps = host_.deps();
    if (!inspectorOpen_ || !host_.section().isLibraryView() || !deps.screens || !deps.screens->inspector)
        return false;
    const std::optional<Article> selected = host_.selectedArticle();
    return selected && selected->contentPath;
}

bool DesktopWorkspaceColumns::listPaneShown() const
{
    return !inspectorShown() || readerFits(!sidebarCollapsed_, true, true);
}

int DesktopWorkspaceColumns::inspectorWidth() const
{
    if (availableWidth_ <= 0)
        return kDesktopInspectorWidth;
    return desktopInspectorWidth(availableWidth_, !sidebarCollapsed_, listPaneShown());
}

void DesktopWorkspaceColumns::fit()
{
    if (inspectorShown() && !sidebarCollapsed_ && !readerFits(true, false, true))
        sidebarCollapsed_ = true;
}

bool DesktopWorkspaceColumns::readerFits(bool sidebar, bool listPane, bool inspector) const
{
    return availableWidth_ <= 0 || desktopReaderFits(availableWidth_, sidebar, listPane, inspector);
}
