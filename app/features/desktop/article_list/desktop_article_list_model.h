#pragma once

#include "app/features/desktop/article_list/desktop_article_list_row.h"
#include "app/features/library/article.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The rows of the list pane: the URLs being saved first, then the visible articles, the search's
// full-text hits among them with their hit line. The view
// draws them through DesktopArticleListDelegate, which reads the rows here directly.
class DesktopArticleListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ArticleIdRole = Qt::UserRole + 1, PendingRole, SelectedRole };

    explicit DesktopArticleListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every row; nothing happens when the rows are the ones shown. `hitLines`: the line
    // of each article (by id) that is a full-text hit.
    void setRows(QStringList pendingUrls, QList<Article> articles,
                 QHash<QString, DesktopSearchHitLine> hitLines = {});
    void setSelectedId(std::optional<QString> id);
    // The other rows selected together with the selected one (Shift/Ctrl-click).
    void setMarkedIds(QSet<QString> ids);
    // Chips show the primary collection names only while `shown`.
    void setCollectionChips(QHash<QString, QString> names, bool shown);
    // The article whose row is being dragged, drawn faded.
    void setDraggingId(std::optional<QString> id);

    int pendingCount() const { return static_cast<int>(pendingUrls_.size()); }
    const QStringList& pendingUrls() const { return pendingUrls_; }
    const QList<Article>& articles() const { return articles_; }
    const std::optional<QString>& selectedId() const { return selectedId_; }
    bool hasHitLines() const { return !hitLines_.isEmpty(); }

    bool isPending(int row) const { return row < pendingCount(); }
    // Only for a row that is not pending.
    const Article& articleAt(int row) const { return articles_[row - pendingCount()]; }
    // The row of the article with `id`, or -1.
    int rowOfArticle(const QString& id) const;
    // The collection name an article row may show as its chip; empty outside chip mode.
    QString chipAt(int row) const;
    bool isSelected(int row) const;
    bool isMarked(int row) const;
    bool isDragging(int row) const;
    // The hit line of a full-text hit's row; none for every other row.
    std::optional<DesktopSearchHitLine> hitLineAt(int row) const;

private:
    void changeArticleRow(const std::optional<QString>& id, const QList<int>& roles);

    QStringList pendingUrls_;
    QList<Article> articles_;
    QHash<QString, DesktopSearchHitLine> hitLines_;
    std::optional<QString> selectedId_;
    QSet<QString> markedIds_;
    std::optional<QString> draggingId_;
    QHash<QString, QString> collectionNames_;
    bool chipsShown_ = true;
    // Built on the first lookup after the rows change.
    mutable QHash<QString, int> rowById_;
    mutable bool rowByIdBuilt_ = false;
};
