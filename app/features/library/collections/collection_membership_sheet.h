#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class AppToast;
class CollectionStore;
class QLabel;
class QLineEdit;
class QPainter;
class QVBoxLayout;
class VaskButton;

// The check circle of the collection sheets' rows in `box`: filled with a tick when checked, an
// empty ring otherwise.
void paintCollectionCheckCircle(QPainter& painter, const QRectF& box, bool checked, const QColor& primary,
                                const QColor& onPrimary, const QColor& outline);

struct CollectionMembershipServices {
    CollectionStore* collections = nullptr;
    AppToast* toast = nullptr;
    // The theme the sheet is drawn in; the sheet kit's colours when none.
    std::optional<AppTheme> theme = std::nullopt;
};

// Opens the sheet "加入合集" for `article` over `context`'s window; completes when it closes.
// Every check and every "添加" writes at once and then runs `onChanged`, while the sheet stays open.
[[nodiscard]] QCoro::Task<> showCollectionMembershipSheet(QWidget* context, Article article,
                                                          std::function<void()> onChanged,
                                                          CollectionMembershipServices services);

// One collection of the sheet: the thumbnail, the name, the count and the check circle; the whole
// row toggles.
class CollectionMembershipRow : public QAbstractButton {
    Q_OBJECT

public:
    CollectionMembershipRow(const CollectionOverview& overview, bool member, const VaskStyle& style,
                            QWidget* parent = nullptr);

    const QString& collectionId() const { return collectionId_; }
    bool member() const { return member_; }
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString collectionId_;
    bool member_;
    int count_;
    QColor hover_;
    QColor checked_;
    QColor tick_;
    QColor outline_;
};

// The sheet in which one article's collections are chosen: a field that creates a collection with
// the article in it, and one row per collection whose check toggles the membership. Only one
// write runs at a time; the field and the rows take nothing meanwhile.
class CollectionMembershipSheet : public VaskSheetHost {
    Q_OBJECT

public:
    CollectionMembershipSheet(QWidget* host, Article article, std::function<void()> onChanged,
                              CollectionMembershipServices services, VaskStyle style);

    QLineEdit* nameField() const { return nameField_; }
    VaskButton* addButton() const { return addButton_; }
    QLabel* emptyHint() const { return hint_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    // In the list's order: the most recently changed collection first.
    QList<CollectionMembershipRow*> rows() const;

    void toggle(const QString& collectionId);
    void create();

private:
    QWidget* buildBody();
    QWidget* buildNameRow();
    void setBusy(bool busy);
    void refreshAddButton();
    void showCollections(QList<CollectionOverview> collections, const QList<Collection>& memberOf);
    void toast(const QString& text) const;

    static QCoro::Task<> refresh(QPointer<CollectionMembershipSheet> sheet, CollectionStore& collections,
                                 QString articleId);
    static QCoro::Task<> runToggle(QPointer<CollectionMembershipSheet> sheet,
                                   CollectionMembershipServices services, QString articleId,
                                   QString collectionId, bool member, std::function<void()> onChanged);
    static QCoro::Task<> runCreate(QPointer<CollectionMembershipSheet> sheet,
                                   CollectionMembershipServices services, QString articleId, QString name,
                                   std::function<void()> onChanged);

    Article article_;
    std::function<void()> onChanged_;
    CollectionMembershipServices services_;
    QList<CollectionOverview> collections_;
    QSet<QString> members_;
    bool loaded_ = false;
    bool busy_ = false;

    QLineEdit* nameField_ = nullptr;
    VaskButton* addButton_ = nullptr;
    QWidget* spinnerBox_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
};
