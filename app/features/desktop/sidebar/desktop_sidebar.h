#pragma once

#include "app/features/desktop/desktop_library_snapshot.h"
#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"
#include "app/ui/line_icons.h"

#include <QList>
#include <QWidget>

class DesktopAccountBar;
class DesktopAddLinkButton;
class DesktopCollectionDropTile;
class DesktopCollectionsHeader;
class DesktopNavTile;
class DesktopSyncBar;
class SyncGateway;
class ThoughtsBadge;
class PaperThemeController;
class QLabel;
class QVBoxLayout;

// What the workspace hands the sidebar on each rebuild.
struct DesktopSidebarInput {
    DesktopNavSection section = DesktopNavSection::all;
    DesktopArticleCounts counts = {};
    int recycleBinCount = 0;
    // In the order of ArticleRepository::listCollections.
    QList<CollectionOverview> collections = {};
};

// The left column of the desktop workspace: the product's mark, the button to save a link, the
// library's sections, the collections (drop targets of article rows), the screens that are no
// lists, the sync bar and the entries to settings and night mode. It keeps only whether the
// collections group is expanded; everything else arrives from the workspace and leaves as signals.
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 236;

    // `thoughtsBadge` may be null: no dot is shown then.
    DesktopSidebar(PaperThemeController& theme, SyncGateway& sync, ThoughtsBadge* thoughtsBadge,
                   QWidget* parent = nullptr);

    void setInput(DesktopSidebarInput input);
    const DesktopSidebarInput& input() const { return input_; }
    bool collectionsExpanded() const { return expanded_; }

    DesktopNavTile* navTile(DesktopNavKind kind) const;
    QList<DesktopCollectionDropTile*> collectionTiles() const { return collectionTiles_; }
    DesktopCollectionsHeader* collectionsHeader() const { return collectionsHeader_; }
    // Shown while the expanded group has no collection.
    QLabel* emptyCollectionsNote() const { return emptyNote_; }
    DesktopAddLinkButton* addButton() const { return addButton_; }
    DesktopSyncBar* syncBar() const { return syncBar_; }
    DesktopAccountBar* accountBar() const { return accountBar_; }

Q_SIGNALS:
    void sectionSelected(const DesktopNavSection& section);
    void addArticleRequested();
    void createCollectionRequested();
    void renameCollectionRequested(const Collection& collection);
    void deleteCollectionRequested(const Collection& collection);
    void articlesDropped(const QList<Article>& articles, const Collection& collection);
    void syncRequested();
    void syncHistoryRequested();
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopNavTile* addNavTile(QVBoxLayout* layout, const DesktopNavSection& section, const QString& label,
                               LineIcon icon);
    void rebuildCollections();
    void refreshTiles();
    void refreshThoughtsDot();
    void applyTheme();

    PaperThemeController& theme_;
    ThoughtsBadge* thoughtsBadge_;
    DesktopSidebarInput input_;
    bool expanded_ = true;

    DesktopAddLinkButton* addButton_ = nullptr;
    QList<DesktopNavTile*> navTiles_;
    DesktopCollectionsHeader* collectionsHeader_ = nullptr;
    QWidget* collectionsBox_ = nullptr;
    QVBoxLayout* collectionsLayout_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    QList<DesktopCollectionDropTile*> collectionTiles_;
    DesktopSyncBar* syncBar_ = nullptr;
    DesktopAccountBar* accountBar_ = nullptr;
};
