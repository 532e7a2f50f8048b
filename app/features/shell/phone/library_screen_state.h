#pragma once

#include "account/src/providers/notifier.h"
#include "app/features/library/article.h"
#include "app/features/library/library_change_subscription.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/settings/app_settings.h"
#include "app/features/shell/phone/library_list_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class AppToast;
class AnnotationStore;
class ArticleRepository;
class CollectionStore;
class Clock;
class SyncGateway;
class InboxService;
class PaperThemeController;
class RecycleBin;
class StartupReady;

// What the phone library is built over. The services are required and outlive the screen; the
// rest may be left empty.
struct LibraryScreenDeps {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    AnnotationStore* annotationStore = nullptr;
    RecycleBin* recycleBin = nullptr;
    SaveBus* saveBus = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    Clock* clock = nullptr;
    // The sync status line and pull to refresh; null: no sync, a pull only reloads.
    SyncGateway* sync = nullptr;
    // The clipboard banner; null: no banner.
    InboxService* inbox = nullptr;
    // The stale-article reminder follows it; null: the reminder is on.
    const StateNotifier<AppSettings>* settings = nullptr;

    // Screens of other features, filled by the app's root. An empty slot says so with a toast.
    // The reader (a bare link first goes to the capture of its page); completes when it closes.
    std::function<QCoro::Task<>(QWidget* context, Article article)> openReader;
    // The source page in the app; `autoCapture` stores its body when found.
    std::function<QCoro::Task<>(QWidget* context, Article article, bool autoCapture)> openOriginal;
    // The article search page; completes when it closes.
    std::function<QCoro::Task<>(QWidget* context)> openSearch;
    // How a load reads the articles. Empty: ArticleRepository::list.
    std::function<QCoro::Task<QList<Article>>()> listArticles;

    // Throws std::invalid_argument when a required part is missing.
    LibraryScreenDeps checked() const;
};

// The phone library's state and every action of its list, action sheet, multi-select bar, save
// progress and clipboard banner. `changed` asks the screen for one rebuild. Loads may overlap:
// the newest started wins, an older one finishing late is dropped.
class LibraryScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kToastMs = 3000;

    explicit LibraryScreenState(LibraryScreenDeps deps, QObject* parent = nullptr);
    ~LibraryScreenState() override;

    // Subscribes to saves and to the library's changes, then loads once `startupReady` is set.
    void start(StartupReady* startupReady);
    // Toasts and sheets open over the window of this widget; actions end when it is gone.
    void setContext(QWidget* context) { context_ = context; }
    QWidget* context() const { return context_; }
    const LibraryScreenDeps& deps() const { return deps_; }

    bool loaded() const { return loaded_; }
    bool loadFailed() const { return loadFailed_; }
    // Loads started and not yet finished.
    int loadsRunning() const { return loadsRunning_; }
    const QList<Article>& articles() const { return articles_; }
    const QHash<QString, QString>& collectionNames() const { return collectionNames_; }
    LibraryFilter filter() const { return filter_; }
    const LibraryCounts& counts() const { return counts_; }
    // In the order they were added.
    const QStringList& pendingUrls() const { return pendingUrls_; }
    const LibraryListContent& view() const { return view_; }
    // The stale-article card's article, when the list shows one.
    std::optional<Article> staleArticle() const;
    bool capturePromptOpen() const { return capturePrompt_; }

    bool multiSelect() const { return multiSelect_; }
    const QSet<QString>& selection() const { return selection_; }
    // The visible articles whose ids are selected, in the visible order.
    QList<Article> selectedArticles() const;
    bool allVisibleSelected() const;

    // A tap on a chip: shows that filter's articles; no reload.
    void setFilter(LibraryFilter filter);
    void startReload();
    [[nodiscard]] QCoro::Task<> reload();
    // Reloads now and again 300 ms later, after a screen over the list has closed.
    void reloadAfterReader();

    void enterMultiSelect(const QString& articleId);
    void exitMultiSelect();
    void toggleSelection(const QString& articleId);
    void toggleSelectAll();

    void handleSaveEvent(const SaveEvent& event);

    // Card taps.
    [[nodiscard]] QCoro::Task<> openArticle(Article article);
    // The action sheet's rows.
    [[nodiscard]] QCoro::Task<> markStatus(Article article);
    [[nodiscard]] QCoro::Task<> toggleStar(Article article);
    [[nodiscard]] QCoro::Task<> openOriginal(Article article);
    [[nodiscard]] QCoro::Task<> refetch(Article article);
    [[nodiscard]] QCoro::Task<> confirmDelete(Article article);
    [[nodiscard]] QCoro::Task<> editMembership(Article article);
    // The multi-select bar's actions, over the selected articles.
    [[nodiscard]] QCoro::Task<> batchToggleStatus();
    [[nodiscard]] QCoro::Task<> batchToggleStar();
    [[nodiscard]] QCoro::Task<> batchAddToCollection();
    [[nodiscard]] QCoro::Task<> batchDelete();
    // Pull to refresh: a sync run when sync is set up, then a reload.
    [[nodiscard]] QCoro::Task<> pullToRefresh();
    [[nodiscard]] QCoro::Task<> openSearch();
    [[nodiscard]] QCoro::Task<> openAddSheet();
    // The capture prompt for a saved article without body; one at a time.
    [[nodiscard]] QCoro::Task<> promptCaptureFallback(Article article, QString surface);

    // The clipboard banner's buttons.
    void saveClipboardUrl(QString url);
    void dismissClipboardUrl();

    // The screen toast: top centre, 3 seconds, only while the screen is there.
    // A failure's toast carries no check mark.
    void showToast(const QString& text, bool failure = false);
    void showFailureToast(const QString& text);

Q_SIGNALS:
    void changed();
    // Multi-select turned on or off, or its selection changed.
    void selectionChanged();
    // A save finished: the list goes back to its top.
    void revealNewest();

private:
    [[nodiscard]] QCoro::Task<> load();
    void recompose();
    ArticleDeleteSheetOptions deleteSheetOptions() const;
    // Inside a catch block: records the exception being handled.
    void logFailure(const QString& message);
    [[nodiscard]] QCoro::Task<> runBatch(QList<Article> selected,
                                         std::function<QCoro::Task<>(const Article&)> step,
                                         QString failureToast, QString doneToast);

    LibraryScreenDeps deps_;
    QPointer<QWidget> context_;
    bool loaded_ = false;
    bool loadFailed_ = false;
    int loadsRunning_ = 0;
    quint64 loadsStarted_ = 0;
    quint64 loadStored_ = 0;
    QList<Article> articles_;
    QHash<QString, QString> collectionNames_;
    LibraryCounts counts_;
    LibraryFilter filter_ = LibraryFilter::all;
    QStringList pendingUrls_;
    // URLs whose save this screen saw start: a load may take a card away before the save's outcome
    // arrives, and the outcome still belongs to this screen.
    QSet<QString> savesSeenStarting_;
    std::optional<int> stale_;
    LibraryListContent view_;
    bool capturePrompt_ = false;
    bool multiSelect_ = false;
    QSet<QString> selection_;
    std::optional<LibraryChangeSubscription> changes_;
};
