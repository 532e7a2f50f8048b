#pragma once

#include "app/features/desktop/desktop_library_snapshot.h"
#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/desktop/workspace/desktop_workspace_actions.h"
#include "app/features/desktop/workspace/desktop_workspace_columns.h"
#include "app/features/desktop/workspace/desktop_workspace_full_text_search.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"
#include "app/features/desktop/workspace/desktop_workspace_reloads.h"
#include "app/features/desktop/workspace/desktop_workspace_saves.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/desktop/workspace/desktop_workspace_selection.h"
#include "app/features/library/article_search.h"
#include "app/features/library/library_change.h"
#include "app/features/library/library_change_subscription.h"
#include "app/features/library/save_bus.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class StartupReady;

// The desktop workspace's state, and the parts that act on it. It owns the loaded library snapshot,
// the section and the search text. Its selection() holds the selected article
// (or the rows selected together), its search() the full-text hits for the search text, its
// columns() the open and collapsed states of inspector and sidebar, its saves() the saves in
// flight, and its actions() are what the panes and keys do. `changed` asks for one rebuild.
//
// Its reads of the library take turns as DesktopWorkspaceReloads orders them; a reload whose
// section is no longer shown when it ends is dropped. A change of one article's own row (reading
// state, star) is followed in that row alone, and a purge of the recycle bin in its count, without
// a reload.
class DesktopWorkspaceShellState : public QObject, public DesktopWorkspaceHost {
    Q_OBJECT
public:
    // `deps` must be resolved (DesktopWorkspaceDeps::resolved).
    DesktopWorkspaceShellState(DesktopWorkspaceDeps deps, DesktopLayoutMode mode, QObject* parent = nullptr);
    ~DesktopWorkspaceShellState() override;

    // Subscribes to changes and saves, then loads once `startupReady` is set (at once
    // without one). The article that first load selects opens ahead of it, read alone.
    void start(StartupReady* startupReady);

    // Toasts and sheets open over the window of this widget.
    void setContext(QWidget* context) { context_ = context; }
    QWidget* context() const { return context_; }
    const DesktopWorkspaceDeps& deps() const override { return deps_; }

    // The sidebar, the list pane and the inspector around the reader.
    DesktopWorkspaceColumns& columns() const { return *columns_; }
    // The selected article, or the rows selected together.
    DesktopWorkspaceSelection& selection() const { return *selection_; }
    // What the panes and keys do to articles and collections.
    DesktopWorkspaceActions& actions() const { return *actions_; }
    // The article search's hits for the query, listed below the visible articles.
    DesktopWorkspaceFullTextSearch& search() const { return *search_; }
    // The saves from a URL in flight, and the answer to their outcome.
    DesktopWorkspaceSaves& saves() const { return *saves_; }

    const DesktopNavSection& section() const override { return section_; }
    bool loading() const { return loading_; }
    const QList<Article>& articles() const override { return filter_->articles(); }
    const QList<CollectionOverview>& collections() const { return collections_; }
    const QHash<QString, QString>& primaryCollectionNames() const { return primaryCollectionNames_; }
    const QSet<QString>& currentCollectionArticleIds() const { return collectionArticleIds_; }
    const std::optional<QString>& currentCollectionDescription() const { return collectionDescription_; }
    int recycleBinCount() const { return recycleBinCount_; }
    const std::optional<QString>& selectedId() const override { return selection_->selectedId(); }
    const QString& query() const override { return query_; }

    const QList<Article>& visibleArticles() const { return visible_; }
    QList<Article> listedArticles() const override;
    bool isListed(const QString& id) const override;
    const DesktopArticleCounts& counts() const { return counts_; }
    // Looked up among all articles, not only the visible ones; before the first load, the article
    // opened ahead of it.
    std::optional<Article> selectedArticle() const override;
    // Whether the selection is the article read ahead of the first load (the only one the reader
    // shows while the list loads: any other may be an older copy the load replaces).
    bool selectedOpenedAhead() const { return openedAhead_ && selectedId() == openedAhead_->id; }
    std::optional<QString> currentCollectionName() const;
    // The list pane's heading.
    QString listTitle() const { return section_.label(currentCollectionName()); }

    // Reads the library again, or has the reload after the running one do it; ends once that
    // reload has been stored or dropped. `navigation`: caused by a change of section;
    // `requestedId`: the article to select when it is listed.
    [[nodiscard]] QCoro::Task<> reload(bool navigation = false,
                                       std::optional<QString> requestedId = std::nullopt);
    // The same without a waiter; a failure is logged.
    void startReload(bool navigation = false, std::optional<QString> requestedId = std::nullopt);

    // Logs the choice, marks the thoughts seen for the thoughts section, and reloads.
    void selectSection(const DesktopNavSection& section);
    // Without log event or reload: the flows that end on a reload of their own use it.
    void setSectionQuietly(const DesktopNavSection& section);
    // Leaves a screen that is no list for all articles, selects `id` and reloads asking for it.
    void openArticleById(const QString& id);
    // The same for an article just read from the library: without a reload of its own when the
    // loaded list holds it unchanged, or when the first load is still to come.
    void openArticle(const Article& article);

    // The filter follows at once; the full-text search 150 ms after the last change.
    void setQuery(const QString& query);

    // One short message over the workspace; that of a failure carries no check mark.
    void showToast(const QString& text) const;
    void showFailureToast(const QString& text) const;

Q_SIGNALS:
    void changed();

private:
    void forgetRequestedArticle() override;
    void handleSaveEvent(const SaveEvent& event);
    // Reads the article the first load will select (the first of all articles) and selects it,
    // unless that load ended or something else was chosen meanwhile.
    [[nodiscard]] QCoro::Task<> openFirstAhead();
    [[nodiscard]] QCoro::Task<> readLibrary(quint64 generation) override;
    void setRecycleBinCount(int count) override;
    void followChange(const LibraryChange& change);
    // Puts the newer version of a listed article in place; false when none is listed older.
    bool replaceRow(const Article& article);
    void applyReload(quint64 generation, DesktopLibrarySnapshot snapshot, DesktopLibraryView view,
                     const QString& derivedFor);
    // Visible articles again after the section, the query or the members changed.
    void rederive();
    // The full-text hits and the selection of several rows again after the visible articles or
    // the search's results changed.
    void refreshListed();
    // Leaves a screen that is no list for all articles and selects `id`, without a signal.
    void showListForArticle(const QString& id);

    DesktopWorkspaceDeps deps_;
    QPointer<QWidget> context_;
    std::unique_ptr<DesktopWorkspaceColumns> columns_;
    std::unique_ptr<DesktopWorkspaceSelection> selection_;
    std::unique_ptr<DesktopWorkspaceActions> actions_;
    std::unique_ptr<DesktopWorkspaceFullTextSearch> search_;
    std::unique_ptr<DesktopWorkspaceReloads> reloads_;
    std::unique_ptr<DesktopWorkspaceSaves> saves_;

    DesktopNavSection section_ = DesktopNavSection::all;
    QList<CollectionOverview> collections_;
    QHash<QString, QString> primaryCollectionNames_;
    QSet<QString> collectionArticleIds_;
    std::optional<QString> collectionDescription_;
    int recycleBinCount_ = 0;
    // Selected before the first load, which then lists it; the reader shows it meanwhile.
    std::optional<Article> openedAhead_;
    QString query_;
    bool loading_ = true;
    QList<Article> visible_;
    // Holds every loaded article; empty until the first reload.
    std::shared_ptr<DesktopArticleFilter> filter_ = std::make_shared<DesktopArticleFilter>();
    DesktopArticleCounts counts_;

    std::optional<LibraryChangeSubscription> changes_;
    bool started_ = false;
};
