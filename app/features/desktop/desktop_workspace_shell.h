#pragma once

#include "app/features/desktop/desktop_workspace_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class StartupReady;

// The main screen in a wide window: sidebar, article list, reader column. It owns the loaded
// library snapshot, the current section and the selection, and runs every action of its panes.
class DesktopWorkspaceShell : public QWidget {
    Q_OBJECT
public:
    DesktopWorkspaceShell(StartupReady* startupReady, DesktopLayoutMode mode, QWidget* parent = nullptr);
    ~DesktopWorkspaceShell() override;

    DesktopLayoutMode layoutMode() const { return mode_; }
    // The app shell calls this when the window crosses between two and three panes.
    void setLayoutMode(DesktopLayoutMode mode);

    // Shows the article (switching to all articles from a screen that is no list) and selects it.
    void openArticleById(const QString& id);

    // Puts `text` into the list's search field and focuses it.
    void focusSearch(const QString& text);

private:
    QPointer<StartupReady> startupReady_;
    DesktopLayoutMode mode_;
};
