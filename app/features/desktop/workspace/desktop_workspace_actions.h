#pragma once

#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class DesktopCollectionFlows;
class DesktopWorkspaceShellState;

// What the workspace's list rows, reader column, sidebar and keys do to articles and collections:
// each action writes through the library's services or opens the screen another feature supplies,
// says how it went in a toast, and has the workspace read the library again where the change
// announcement does not bring the result along. A screen not supplied yet says "即将推出".
class DesktopWorkspaceActions final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceActions(DesktopWorkspaceShellState& state);

    [[nodiscard]] QCoro::Task<> toggleStar(Article article);
    [[nodiscard]] QCoro::Task<> toggleRead(Article article);
    [[nodiscard]] QCoro::Task<> addToCollection(Article article);
    [[nodiscard]] QCoro::Task<> removeFromCurrentCollection(Article article);
    [[nodiscard]] QCoro::Task<> openSourcePage(Article article);
    void copyLink(const Article& article);
    [[nodiscard]] QCoro::Task<> refetchBody(Article article);
    // The add-article sheet; with an article id it completes that bare article.
    [[nodiscard]] QCoro::Task<> addArticle(std::optional<QString> articleId = std::nullopt);
    [[nodiscard]] QCoro::Task<> syncNow(QString trigger);

    // The delete sheet of one article: recycle, or purge after saying what is lost.
    [[nodiscard]] QCoro::Task<> deleteArticle(Article article);
    // Delete key: the batch delete sheet for several selected rows, else the selected article's.
    [[nodiscard]] QCoro::Task<> deleteSelection();
    // A row's "删除": the whole selection when the row belongs to it, else that article alone.
    [[nodiscard]] QCoro::Task<> deleteFromList(Article article);

    // Collection flows of the sidebar.
    [[nodiscard]] QCoro::Task<> createCollection();
    [[nodiscard]] QCoro::Task<> renameCollection(Collection collection);
    [[nodiscard]] QCoro::Task<> deleteCollection(Collection collection);
    [[nodiscard]] QCoro::Task<> dropOnCollection(QList<Article> articles, Collection collection);

    void openSettingsHub();
    void openSyncHistory();

private:
    [[nodiscard]] QCoro::Task<> deleteTogether(QList<Article> articles);
    // The flows the app supplies; none yet: "即将推出" is shown and null returned.
    DesktopCollectionFlows* collectionFlows() const;

    DesktopWorkspaceShellState& state_;
};
