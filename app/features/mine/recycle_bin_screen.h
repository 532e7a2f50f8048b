#pragma once

#include "app/features/library/recycle_bin_item.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class ArticleRepository;
class EmptyStateView;
class PaperThemeController;
class RecycleBin;
class QListView;
class QPushButton;
class QStackedWidget;
class RecycleBinCardDelegate;
class RecycleBinListModel;
class ScreenAppBar;

// What the recycle bin screen is built over; repository, recycle bin, theme and toast are required and
// outlive it.
struct RecycleBinServices {
    ArticleRepository* repository = nullptr; // the restores
    RecycleBin* recycleBin = nullptr;
    PaperThemeController* theme = nullptr;
    std::function<void(QWidget* context, const QString& text)> toast = {};
    // Shown as a pushed page: the bar's back arrow runs it. Empty: embedded.
    std::function<void()> onBack = {};
};

// "回收站": the deleted articles with the days until their purge; restore one, purge one for good,
// or empty the bin.
class RecycleBinScreen final : public QWidget {
    Q_OBJECT
public:
    explicit RecycleBinScreen(RecycleBinServices services, QWidget* parent = nullptr);

    // Lists the bin again (purging what has expired); completes when the list shows it.
    [[nodiscard]] QCoro::Task<> reload();
    [[nodiscard]] QCoro::Task<> restore(QString articleId);
    [[nodiscard]] QCoro::Task<> purge(QString articleId);
    [[nodiscard]] QCoro::Task<> emptyBin();
    // A click on the list at `point` of its viewport.
    void clickAt(QPoint point);

    const QList<RecycleBinItem>& items() const;
    bool loaded() const { return loaded_; }
    ScreenAppBar* appBar() const { return appBar_; }
    QPushButton* emptyButton() const { return emptyButton_; }
    QListView* list() const { return list_; }
    EmptyStateView* emptyState() const { return empty_; }
    QWidget* shownBody() const;

private:
    const RecycleBinItem* itemById(const QString& id) const;
    void showItems(QList<RecycleBinItem> items);
    void toast(const QString& text);
    void applyTheme();

    RecycleBinServices services_;
    ScreenAppBar* appBar_ = nullptr;
    QPushButton* emptyButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* spinnerBox_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QListView* list_ = nullptr;
    RecycleBinListModel* model_ = nullptr;
    RecycleBinCardDelegate* delegate_ = nullptr;
    bool loaded_ = false;
};
