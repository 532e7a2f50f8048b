#pragma once

#include "app/features/library/collections/collection.h"
#include "app/features/shell/phone/collections/collection_view_style.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class AppToast;
class CollectionStore;
class CollectionDigestCard;
class CollectionGridCard;
class PaperThemeController;
class Preferences;
class ProgressSpinner;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ScreenAppBar;
class StartupReady;

// What the collections tab is built over. The first four are required and outlive the screen; the
// screens of other features are filled by the app's root and may be left empty (a toast says the
// screen arrives later).
struct CollectionsListDeps {
    CollectionStore* collections = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    // Keeps the chosen view style.
    Preferences* preferences = nullptr;
    // Loads wait until the app shell's start-up wiring is done; null: they run at once.
    StartupReady* startupReady = nullptr;

    // The reader (a bare link first goes to the capture of its page); completes when it closes.
    std::function<QCoro::Task<>(QWidget* context, Article article)> openReader = {};
    // Pushes the page of the collection with this id; `onClosed` runs when that page closes.
    std::function<void(const QString& collectionId, std::function<void()> onClosed)> openCollection = {};
    // Opens the cover picker of the collection; `onChanged` runs after a choice was stored.
    std::function<void(const Collection& collection, std::function<void()> onChanged)> chooseCover = {};

    // Throws std::invalid_argument when a required part is missing.
    void check() const;
};

// The phone layout's "合集" tab: every collection as a card, in the digest or the grid style, with
// the way into each and the actions to create, edit, give a cover to and delete one. It keeps
// only the list it loaded last and the style; the list changes only through a load, which runs at
// creation, when the tab is chosen, after each change made here and when a page opened from
// here closes.
class CollectionsListScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CollectionsListScreen(CollectionsListDeps deps, QWidget* parent = nullptr);

    // Starts a load (the tab was chosen), once start-up is done; the list follows when it arrives.
    void reload();
    // Reads the list again and shows it; a failure is logged and leaves the screen as it was.
    [[nodiscard]] QCoro::Task<> load();

    // Until the first load has completed.
    bool loading() const { return !collections_.has_value(); }
    int loadsRunning() const { return loadsRunning_; }
    const std::optional<QList<CollectionOverview>>& collections() const { return collections_; }
    CollectionViewStyle viewStyle() const { return style_; }
    // Switches at once and keeps the choice; the current style writes nothing.
    void setViewStyle(CollectionViewStyle style);

    // The sheets and pages of the screen; each completes when its work has ended.
    [[nodiscard]] QCoro::Task<> openViewStyleSheet();
    [[nodiscard]] QCoro::Task<> openCreateSheet();
    [[nodiscard]] QCoro::Task<> showActionMenu(CollectionOverview overview);
    [[nodiscard]] QCoro::Task<> editCollection(CollectionOverview overview);
    [[nodiscard]] QCoro::Task<> confirmDeleteCollection(CollectionOverview overview);
    void setCollectionCover(const CollectionOverview& overview);
    void openDetail(const QString& collectionId);
    [[nodiscard]] QCoro::Task<> openArticle(Article article);

    ScreenAppBar* appBar() const { return appBar_; }
    QToolButton* styleButton() const { return styleButton_; }
    QToolButton* addButton() const { return addButton_; }
    QWidget* spinner() const;
    QWidget* emptyView() const { return emptyView_; }
    QAbstractButton* emptyCreateButton() const { return emptyCreate_; }
    QList<CollectionDigestCard*> digestCards() const;
    QList<CollectionGridCard*> gridCards() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildEmptyView();
    void applyTheme();
    void rebuild();
    void showToast(const QString& text);
    void notifyChanged();
    // Runs a write of the repository; on a failure logs `failureLog`, toasts `failureToast` and
    // answers false.
    QCoro::Task<> loadWhenReady();
    QCoro::Task<bool> attempt(QCoro::Task<> writing, QString failureToast, QString failureLog);

    CollectionsListDeps deps_;
    CollectionViewStyleStore styles_;
    std::optional<QList<CollectionOverview>> collections_;
    CollectionViewStyle style_ = CollectionViewStyle::digest;
    int loadsRunning_ = 0;
    int loadsStarted_ = 0;
    int loadShown_ = 0;

    ScreenAppBar* appBar_ = nullptr;
    QToolButton* styleButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QAbstractButton* emptyCreate_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* cards_ = nullptr;
};
