#pragma once

#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"
#include "app/features/library/library_change_subscription.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppToast;
class AnnotationStore;
class ArticleRepository;
class CollectionStore;
class CollectionArticleCardView;
class CollectionThumbnail;
class PaperThemeController;
class RecycleBin;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class VaskText;

// What a collection's page is built over. The first four are required and outlive the page.
struct CollectionDetailScreenDeps {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    AnnotationStore* annotationStore = nullptr;
    RecycleBin* recycleBin = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    // The reader; completes when it closes. Empty: a toast says the reader arrives later.
    std::function<QCoro::Task<>(QWidget* context, Article article)> openReader;

    // Throws std::invalid_argument when a required part is missing.
    void check() const;
};

// The page of one collection in the phone layout: the header with cover, name, count, last change
// and description, then the collection's articles newest added first, with the collection's and
// each article's menu. Every change made here is written through the repository and then
// reported with `onChanged`. The page asks to be closed (`closeRequested`) when its collection is
// deleted here or a load finds it gone, also after a sync run pulled its deletion.
class CollectionDetailScreen : public QWidget {
    Q_OBJECT
public:
    // The name shows in the bar once the page is scrolled further than this.
    static constexpr int kTitleScrollOffset = 64;
    static constexpr int kToastMs = 3000;
    static constexpr int kReloadAfterReaderMs = 300;

    CollectionDetailScreen(CollectionDetailScreenDeps deps, QString collectionId,
                           std::function<void()> onChanged, QWidget* parent = nullptr);
    ~CollectionDetailScreen() override;

    const QString& collectionId() const { return collectionId_; }
    const std::optional<CollectionDetail>& detail() const { return detail_; }
    bool loadFailed() const { return loadFailed_; }
    int loadsRunning() const { return loadsRunning_; }
    bool titleShown() const { return titleShown_; }
    // Set once the page asked to be closed; it then changes nothing any more.
    bool closing() const { return closing_; }

    QScrollArea* scrollArea() const { return scroll_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* moreButton() const { return more_; }
    QLabel* barTitle() const { return barTitle_; }
    // Of the loaded detail; null before.
    CollectionThumbnail* thumbnail() const { return thumbnail_; }
    VaskText* nameText() const { return name_; }
    QLabel* countLine() const { return count_; }
    QAbstractButton* descriptionLine() const { return description_; }
    QWidget* emptyBlock() const { return empty_; }
    const QList<CollectionArticleCardView*>& cards() const { return cards_; }
    // The centred message: "加载失败，稍后再试" after a failed load, "" otherwise.
    QString messageText() const;

    // Reads the collection again; closes the page when it is gone.
    [[nodiscard]] QCoro::Task<> reload();
    void startReload();

    // The collection's actions.
    [[nodiscard]] QCoro::Task<> showCollectionMenu();
    [[nodiscard]] QCoro::Task<> editCollection(bool focusDescription = false);
    [[nodiscard]] QCoro::Task<> openCoverPicker();
    [[nodiscard]] QCoro::Task<> confirmDeleteCollection();
    [[nodiscard]] QCoro::Task<> openAddArticlesSheet();
    // One article's actions.
    [[nodiscard]] QCoro::Task<> showArticleMenu(Article article);
    [[nodiscard]] QCoro::Task<> openArticle(Article article);
    [[nodiscard]] QCoro::Task<> removeArticle(Article article);
    [[nodiscard]] QCoro::Task<> toggleStatus(Article article);
    [[nodiscard]] QCoro::Task<> toggleStar(Article article);
    [[nodiscard]] QCoro::Task<> confirmDeleteArticle(Article article);

Q_SIGNALS:
    // The back arrow, or the collection is gone: whoever pushed the page takes it away.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBar();
    void rebuild();
    QWidget* buildHeader(const CollectionDetail& detail);
    QWidget* buildEmptyBlock();
    void onScroll();
    void applyTheme();
    void setTitleShown(bool shown);
    void requestClose();
    // Reloads the page, then tells the list.
    void changed();
    void toast(const QString& text);
    // Inside a catch block: records the exception being handled.
    void logFailure(const QString& message);

    CollectionDetailScreenDeps deps_;
    QString collectionId_;
    std::function<void()> onChanged_;
    std::optional<CollectionDetail> detail_;
    bool loadFailed_ = false;
    int loadsRunning_ = 0;
    quint64 loadsStarted_ = 0;
    bool titleShown_ = false;
    bool closing_ = false;

    QWidget* bar_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* more_ = nullptr;
    QLabel* barTitle_ = nullptr;
    QVariantAnimation* titleFade_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    CollectionThumbnail* thumbnail_ = nullptr;
    VaskText* name_ = nullptr;
    QLabel* count_ = nullptr;
    QAbstractButton* description_ = nullptr;
    QWidget* empty_ = nullptr;
    QList<CollectionArticleCardView*> cards_;
    // Only what a sync run pulled: the page reloads after its own writes already.
    std::optional<LibraryChangeSubscription> pulledRows_;
};

// Shows the page of `collectionId` over the window of `context` until it asks to be closed or
// Escape is pressed; `onChanged` after each change made on it. Completes when the page is gone.
[[nodiscard]] QCoro::Task<> showCollectionDetail(QWidget* context, CollectionDetailScreenDeps deps,
                                                 QString collectionId, std::function<void()> onChanged);
