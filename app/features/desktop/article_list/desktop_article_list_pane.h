#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_search.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class Clock;
class DesktopArticleDragData;
class PaperThemeController;
class QLineEdit;

// Everything the workspace hands the list pane on one rebuild. The pane keeps no library data of
// its own: the articles arrive filtered and sorted.
struct DesktopArticleListPaneInput {
    // The heading: the current section's label.
    QString title;
    // The current collection's description; shown trimmed when not blank.
    std::optional<QString> description;
    // The visible articles, in display order.
    QList<Article> articles;
    // The article search's hits that `articles` does not hold, listed after them with their
    // snippet.
    QList<ArticleSearchResult> fullTextHits;
    std::optional<QString> selectedId;
    // Rows selected together with the selected one; empty when one row or none is selected.
    QStringList multiSelection;
    // Article id -> the name of its primary collection.
    QHash<QString, QString> primaryCollectionNames;
    // URLs being saved, newest first; shown above the articles whatever the section and search.
    QStringList pendingUrls;
    bool sidebarCollapsed = false;
    // Only in a collection section with an id: rows then offer "从当前合集移出" and show no
    // collection chip.
    bool canRemoveFromCollection = false;
};

// The middle column of the desktop workspace in every library view: heading, search field, the
// rows of saves in flight and one row per visible article. It calls out only through its signals;
// the workspace decides what they do and hands back a new input.
//
// The search field's keys are handled here: Up/Down move the selection (selectRequested), Enter
// selects the first article when the selection is not listed, Escape clears the field or, when it
// is empty, hands the focus to the nearest ancestor that takes focus (the workspace). Held Ctrl,
// Alt, Meta or Shift and input-method composition leave keys to the field, so Ctrl shortcuts
// reach the workspace (Ctrl+K too, which a line edit would take as delete-to-end).
//
// Rows are drag sources: pressed and held for 220 ms, a row starts a drag whose QMimeData is a
// DesktopArticleDragData (desktop_article_list_drag.h) carrying the article.
class DesktopArticleListPane : public QWidget {
    Q_OBJECT

public:
    // Row dates are told against `clock`; colours follow `theme`.
    DesktopArticleListPane(Clock& clock, PaperThemeController& theme, QWidget* parent = nullptr);
    ~DesktopArticleListPane() override;

    // One rebuild. A new selected id that differs from the last one scrolls its row into view.
    void setInput(DesktopArticleListPaneInput input);
    const DesktopArticleListPaneInput& input() const;

    // The search field: the workspace focuses it (Ctrl+K) and tells it apart from other text inputs.
    QLineEdit* searchField() const;
    void focusSearchField();
    QString searchText() const;
    // Replaces the field's text (a search link); emits queryChanged when it differs.
    void setSearchText(const QString& text);
    // What dragging the row of `articleId` carries: every selected row, in the list's order, when
    // it is one of several selected, else that row alone; none for a row not listed.
    std::unique_ptr<DesktopArticleDragData> dragDataFor(const QString& articleId) const;

Q_SIGNALS:
    // Every edit of the search field, and the clear button (with an empty text).
    void queryChanged(const QString& text);
    void selectRequested(const Article& article);
    // Ctrl-click: the row joins the selection or leaves it.
    void toggleSelectionRequested(const Article& article);
    // Shift-click: the rows from the selected one to this one.
    void extendSelectionRequested(const Article& article);
    void toggleStarRequested(const Article& article);
    void toggleReadRequested(const Article& article);
    void addToCollectionRequested(const Article& article);
    void removeFromCollectionRequested(const Article& article);
    void openSourcePageRequested(const Article& article);
    void copyLinkRequested(const Article& article);
    void deleteRequested(const Article& article);
    void refetchBodyRequested(const Article& article);
    // The "展开导航栏" button, shown while the sidebar is collapsed.
    void toggleSidebarRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d_;
};
