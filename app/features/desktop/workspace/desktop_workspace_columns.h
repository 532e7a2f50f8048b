#pragma once

#include "app/features/desktop/desktop_workspace_state.h"

#include <QObject>

class DesktopWorkspaceHost;

// The columns around the workspace's reader: the layout mode, the sidebar collapsed or not, the
// inspector open or not, and which of them fit beside the reader at the window's width. `changed`
// asks for one rebuild.
class DesktopWorkspaceColumns final : public QObject {
    Q_OBJECT
public:
    DesktopWorkspaceColumns(DesktopWorkspaceHost& host, DesktopLayoutMode mode);

    DesktopLayoutMode layoutMode() const { return mode_; }
    bool sidebarCollapsed() const { return sidebarCollapsed_; }
    bool inspectorOpen() const { return inspectorOpen_; }

    void setLayoutMode(DesktopLayoutMode mode);
    // Showing the sidebar while the inspector is open hides the list pane where all three do not
    // fit, and closes the inspector where even the sidebar and the inspector leave the reader too
    // little.
    void toggleSidebar();
    // A new value logs "desktop_inspector_toggled"; the current one does nothing. Opening it where
    // sidebar, list pane and inspector leave the reader too little collapses the sidebar.
    void setInspectorOpen(bool open);
    // Ctrl+I: only while an article is selected.
    void toggleInspectorForSelection();
    // The workspace's width, followed on every resize (0: unknown, everything fits). A window
    // narrowed under an open inspector collapses the sidebar when it no longer fits beside it.
    void setAvailableWidth(int width);

    // The inspector stands beside the reader: open, in a library view, with an article that has a
    // body selected and an inspector to show.
    bool inspectorShown() const;
    // The list pane of a library view is shown: always while no inspector is shown, otherwise
    // only where the reader keeps its least width beside it.
    bool listPaneShown() const;
    // The inspector's width beside the columns shown (the full width before the window's is known).
    int inspectorWidth() const;
    // Collapses the sidebar where it leaves a shown inspector and the reader too little; the
    // workspace calls it before each layout, since a new selection can bring the inspector back.
    void fit();

Q_SIGNALS:
    void changed();

private:
    bool readerFits(bool sidebar, bool listPane, bool inspector) const;

    DesktopWorkspaceHost& host_;
    DesktopLayoutMode mode_;
    bool sidebarCollapsed_;
    bool inspectorOpen_ = false;
    int availableWidth_ = 0;
};
