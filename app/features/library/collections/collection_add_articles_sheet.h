#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class ArticleRepository;
class CollectionStore;
class QLabel;
class QVBoxLayout;

struct CollectionAddArticlesServices {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    // The theme the sheet is drawn in; the sheet kit's colours when none.
    std::optional<AppTheme> theme = std::nullopt;
};

// Opens "添加文章到「name」" over `context`'s window: every live article of the library with a
// check that adds it to or removes it from the collection at once, then runs `onChanged`.
// Completes when the sheet closes.
[[nodiscard]] QCoro::Task<> showCollectionAddArticlesSheet(QWidget* context, QString collectionId,
                                                           QString collectionName,
                                                           std::function<void()> onChanged,
                                                           CollectionAddArticlesServices services);

// One article of the sheet: its title and the check circle; the whole row toggles.
class CollectionAddArticleRow : public QAbstractButton {
    Q_OBJECT

public:
    CollectionAddArticleRow(const Article& article, bool member, const VaskStyle& style,
                            QWidget* parent = nullptr);

    const QString& articleId() const { return articleId_; }
    bool member() const { return member_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString articleId_;
    bool member_;
    VaskStyle style_;
};

// The sheet: the library newest saved first, members checked. Only one write runs at a time; taps
// meanwhile are ignored. A failed write shows nothing: it goes to the log and the rows stay usable.
class CollectionAddArticlesSheet : public VaskSheetHost {
    Q_OBJECT

public:
    CollectionAddArticlesSheet(QWidget* host, QString collectionId, const QString& collectionName,
                               std::function<void()> onChanged, ArticleRepository& repository,
                               CollectionStore& collections, VaskStyle style);

    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    QLabel* emptyHint() const { return hint_; }
    QList<CollectionAddArticleRow*> rows() const;

    void toggle(const QString& articleId);

private:
    QWidget* buildBody();
    void setBusy(bool busy);
    void showArticles(const QList<Article>& articles, const QSet<QString>& members);

    static QCoro::Task<> load(QPointer<CollectionAddArticlesSheet> sheet, ArticleRepository& repository,
                              CollectionStore& collections, QString collectionId);
    static QCoro::Task<> runToggle(QPointer<CollectionAddArticlesSheet> sheet, ArticleRepository& repository,
                                   CollectionStore& collections, QString collectionId, QString articleId,
                                   bool member, std::function<void()> onChanged);

    QString collectionId_;
    std::function<void()> onChanged_;
    ArticleRepository& repository_;
    CollectionStore& collections_;
    QSet<QString> members_;
    bool loaded_ = false;
    bool busy_ = false;

    QWidget* spinnerBox_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
};
