#pragma once

#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class DesktopArticleListPane;
class DesktopReaderColumn;
class DesktopSidebar;
class DesktopWorkspaceShellState;
class QHBoxLayout;
class QShortcut;
class StartupReady;

// The main screen in a wide window, left to right: the sidebar, and either the article list with
// the reader column or the screen of a section that is no list. The state lives in
// DesktopWorkspaceShellState and its parts, the actions in its actions(); this widget lays the
// panes out, hands them their inputs on each change and turns their requests and the keyboard
// into actions.
class DesktopWorkspaceShell : public QWidget {
    Q_OBJECT
public:
    // `deps` must hold every required part (DesktopWorkspaceDeps::resolved).
    DesktopWorkspaceShell(StartupReady* startupReady, DesktopLayoutMode mode, DesktopWorkspaceDeps deps,
                          QWidget* parent = nullptr);
    ~DesktopWorkspaceShell() override;

    DesktopLayoutMode layoutMode() const;
    // The app shell calls this when the window crosses between two and three panes.
    void setLayoutMode(DesktopLayoutMode mode);

    // Shows the article (switching to all articles from a screen that is no list) and selects it;
    // its reader opens at `at` (0..1) when given, else where the article was left.
    void openArticleById(const QString& id, std::optional<double> at = std::nullopt);
    // The same for an article just read from the library (a link's): the list is read again only
    // when it does not hold this version of the article.
    void openArticle(const Article& article);

    // Puts `text` into the list's search field and focuses it.
    void focusSearch(const QString& text);

    DesktopWorkspaceShellState& state() const { return *state_; }
    // Null while collapsed.
    DesktopSidebar* sidebar() const;
    DesktopArticleListPane* listPane() const { return listPane_; }
    DesktopReaderColumn* readerColumn() const { return readerColumn_; }
    // The screen of a section that is no list; null in a library view.
    QWidget* sectionScreen() const { return sectionScreen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void addShortcuts();
    void wirePane();
    // An article the list shows for its body text opens at the searched words, marked.
    void markBodyHitOnOpen(const QString& articleId);
    void wireReaderColumn();
    void wireSidebar();
    void rebuild();
    void syncSidebar();
    void syncSectionScreen();
    void syncPane();
    // Ctrl+K: to all articles first from a screen that is no list.
    void focusSearchField();
    bool isEditingOtherText() const;
    // The window lost its focus widget while active: the workspace takes the focus.
    void reclaimFocus();

    DesktopWorkspaceDeps deps_;
    DesktopWorkspaceShellState* state_;
    QHBoxLayout* row_;
    QPointer<DesktopSidebar> sidebar_;
    DesktopArticleListPane* listPane_;
    DesktopReaderColumn* readerColumn_;
    QPointer<QWidget> sectionScreen_;
    std::optional<DesktopNavKind> sectionScreenKind_;
    QList<QShortcut*> shortcuts_;
    bool focusedOnce_ = false;
};
